// Where the manifest says each requirement and sign-off is declared: the
// line of zandrel.toml on which its table starts, whatever form the table
// is written in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// Line numbers count from 1, and the two kinds of table are listed apart because each has its own
// vector in the manifest.
struct LineCase {
  std::string_view name;
  std::string_view toml;
  std::vector<uint64_t> requirement_lines;  // in file order
  std::vector<uint64_t> signoff_lines;      // in file order
};

TEST(DeclarationLine, IsTheLineWhereEachTableStarts) {
  const LineCase cases[] = {
      {"sections after other tables and comments",
       "# header comment\n"
       "[scan]\n"
       "roots = [\".\"]\n"
       "\n"
       "[[requirements]]\n"
       "id = \"REQ-A-001\"\n"
       "title = \"Alpha\"\n"
       "\n"
       "  [[requirements]]  # indented, with a comment\n"
       "id = \"REQ-B-001\"\n"
       "[[signoffs]]\n"
       "requirement = \"REQ-B-001\"\n"
       "stage = \"doc\"\n"
       "url = \"https://d/1\"\n",
       {5, 9},
       {11}},
      {"inline tables in arrays, one per line",
       "requirements = [\n"
       "  { id = \"REQ-A-001\" },\n"
       "\n"
       "  { id = \"REQ-B-001\", title = \"Beta\" },\n"
       "]\n"
       "signoffs = [{ requirement = \"REQ-A-001\", stage = \"impl\", url = \"u\" }]\n",
       {2, 4},
       {6}},
      {"a sub-table of an entry does not move it",
       "[[requirements]]\n"
       "id = \"REQ-A-001\"\n"
       "[requirements.notes]\n"
       "owner = \"x\"\n"
       "[[requirements]]\n"
       "id = \"REQ-B-001\"\n",
       {1, 5},
       {}},
      {"CRLF line ends",
       "[scan]\r\n"
       "exclude = []\r\n"
       "[[requirements]]\r\n"
       "id = \"REQ-A-001\"\r\n",
       {3},
       {}},
      {"multi-line strings before an entry count their lines",
       "[[requirements]]\n"
       "id = \"REQ-A-001\"\n"
       "title = \"\"\"one\n"
       "two\n"
       "three\"\"\"\n"
       "[[signoffs]]\n"
       "requirement = \"REQ-A-001\"\n"
       "stage = \"doc\"\n"
       "url = \"u\"\n",
       {1},
       {6}},
  };
  // Supplies a real directory as the repository root. The text goes straight to load_text, so no
  // zandrel.toml is written and the cases can share the directory.
  TempRepo repo;
  for (const LineCase& c : cases) {
    auto loaded = load_text(c.toml, repo.base());
    // Stops at the first case that does not load, since value() is read right after.
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().message;
    std::vector<uint64_t> requirement_lines;
    for (const Requirement& r : loaded.value().requirements) requirement_lines.push_back(r.line);
    std::vector<uint64_t> signoff_lines;
    for (const Signoff& s : loaded.value().signoffs) signoff_lines.push_back(s.line);
    EXPECT_EQ(requirement_lines, c.requirement_lines) << c.name;
    EXPECT_EQ(signoff_lines, c.signoff_lines) << c.name;
  }
}

TEST(DeclarationLine, LoadFromAFileGivesTheSameLines) {
  TempRepo repo;
  repo.file("zandrel.toml",
            "\xEF\xBB\xBF# a byte order mark first\n"
            "[[requirements]]\n"
            "id = \"REQ-A-001\"\n");
  auto loaded = load(repo.base());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_EQ(loaded.value().requirements.size(), 1u);
  EXPECT_EQ(loaded.value().requirements[0].line, 2u);
}

}  // namespace
}  // namespace zandrel
