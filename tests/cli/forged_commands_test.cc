// End-to-end: repository text cannot forge a CI workflow command on either
// stream. The runner of a GitHub Actions step reads commands from standard
// output and standard error alike: a line that starts with "::" once its
// leading White_Space is trimmed, or that holds "##[" anywhere. Ids, keys,
// titles and file names below carry line breaks, commands, escapes and
// bidirectional controls; every command and format meant for people and CI
// logs must show them without a single such line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "common/text.h"

namespace zandrel::testing {
namespace {

// Requirement ids and an unknown key that open commands on a line of their
// own, and a title with a terminal escape and a right-to-left override.
constexpr const char* HOSTILE_MANIFEST =
    "[[requirements]]\n"
    "id = \"REQ-A-001\\n::error file=x::forged\"\n"
    "title = \"Alpha \\u001b[2J beta \\u202e gamma\"\n"
    "\"key\\n::add-mask::hidden\" = 1\n"
    "\n"
    "[[requirements]]\n"
    "id = \"::add-mask::secret\"\n"
    "title = \"Second title ##[error]forged, TODO\"\n"
    "\n"
    "[[requirements]]\n"
    "id = \"REQ-B-001\"\n"
    "title = \"Third of the requirements\"\n"
    "required_stages = [\"doc\"]\n";

// A file whose name is a command: its tag makes it evidence, a line of
// indentation and the path.
constexpr const char* FORGED_FILE = "::error file=README.md,line=1::forged.md";

std::string forged_diff() {
  return std::string("--- a/") + FORGED_FILE + "\n+++ b/" + FORGED_FILE +
         "\n@@ -0,0 +1 @@\n+[doc->REQ-B-001]\n";
}

// Lines that zandrel's own GitHub annotations consist of: no property holds
// a raw ":" or ",".
const std::regex OWN_ANNOTATION(
    "::(error|warning|notice) file=[^:,]*,line=[0-9]+,title=[^:,]*::.*");

// The lines of `text` a CI runner would act on or that hide what a reader
// sees, each with the reason; empty when there is none. A carriage return
// ends a line for the runner as a line feed does.
std::vector<std::string> hazards(const std::string& text, bool own_annotations) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with("::") && !(own_annotations && std::regex_match(line, OWN_ANNOTATION))) {
      found.push_back("command: " + line);
    }
    if (line.find("##[") != std::string::npos) found.push_back("old command: " + line);
    for (const std::string raw : {"\x1b", "\u202e", "\u2028", "\xc2\x9b"}) {
      if (line.find(raw) != std::string::npos) found.push_back("raw control: " + line);
    }
  }
  return found;
}

struct Invocation {
  std::string name;
  std::vector<std::string> args;  // after the subcommand's --root
  std::string input;              // standard input
  int status;
};

// [unit->ZR-STREAM-CI-001]
TEST(ForgedCommandsTest, NoStreamOfAnyCommandCarriesARepositoryCommand) {
  TempRepo repo;
  repo.write("zandrel.toml", HOSTILE_MANIFEST);
  repo.write(FORGED_FILE, "[doc->REQ-B-001]\n");
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
  const std::string root = repo.root().string();
  const Invocation runs[] = {
      {"check", {"check"}, "", 1},
      {"check markdown", {"check", "--format", "markdown"}, "", 1},
      {"check github", {"check", "--format", "github"}, "", 1},
      {"lint", {"lint"}, "", 1},
      {"lint prompt", {"lint", "--format", "prompt"}, "", 0},
      {"review", {"review"}, "", 0},
      {"diff", {"diff", "--diff-file", "-"}, forged_diff(), 0},
      {"diff prompt", {"diff", "--diff-file", "-", "--format", "prompt"}, forged_diff(), 0},
  };
  for (const Invocation& run : runs) {
    std::vector<std::string> args = {run.args[0], "--root", root};
    args.insert(args.end(), run.args.begin() + 1, run.args.end());
    const RunResult r = run_zandrel(args, run.input);
    EXPECT_EQ(r.status, run.status) << run.name << "\n" << r.err;
    EXPECT_EQ(hazards(r.out, run.name == "check github"), std::vector<std::string>{})
        << run.name << "\n"
        << r.out;
    EXPECT_EQ(hazards(r.err, false), std::vector<std::string>{}) << run.name << "\n" << r.err;
  }
}

// The evidence line of the file named as a command, the requirement block
// of an id that is one, and the warnings, exactly.
TEST(ForgedCommandsTest, ListingAndWarningsShowTheTextEscaped) {
  TempRepo repo;
  repo.write("zandrel.toml", HOSTILE_MANIFEST);
  repo.write(FORGED_FILE, "[doc->REQ-B-001]\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  EXPECT_EQ(r.status, 1);
  const std::string prefixes =
      "(a tag's id is 'REQ-' followed by segments of A-Z and 0-9 joined by single '-'; [scan] "
      "id_prefixes sets the prefixes)\n";
  EXPECT_EQ(r.err,
            "warning: requirement id 'REQ-A-001\\x0a::error file=x::forged' at line 2 can never "
            "be named by a tag " +
                prefixes +
                "warning: unknown key 'key\\x0a::add-mask::hidden' in requirements[REQ-A-001\\x0a"
                "::error file=x::forged] at line 4\n"
                "warning: requirement id '::add-mask::secret' at line 7 can never be named by a "
                "tag " +
                prefixes);
  EXPECT_TRUE(
      r.out.starts_with("\\x3a:add-mask::secret \u2014 Second title #\\x23[error]forged, TODO\n"))
      << r.out;
  EXPECT_NE(r.out.find("REQ-A-001\\x0a::error file=x::forged \u2014 Alpha \\x1b[2J beta \\u202e "
                       "gamma\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  [OK] doc\n        \\x3a:error file=README.md,line=1::forged.md:1\n"),
            std::string::npos)
      << r.out;
}

// Manifest errors name the offending text the same way, --strict's included.
TEST(ForgedCommandsTest, ManifestErrorsShowTheTextEscaped) {
  struct Case {
    std::string name;
    std::string manifest;
    std::vector<std::string> flags;
    std::string err;
  };
  const Case cases[] = {
      {"duplicate id",
       "[[requirements]]\nid = \"REQ-A-001\\n::error::dup\"\n"
       "[[requirements]]\nid = \"REQ-A-001\\n::error::dup\"\n",
       {},
       "manifest_error: duplicate requirement id 'REQ-A-001\\x0a::error::dup'\n"},
      {"invalid priority",
       "[[requirements]]\nid = \"REQ-A-001\"\npriority = \"\\r::add-mask::p\\u2028\"\n",
       {},
       "manifest_error: invalid priority '\\x0d::add-mask::p\\u2028' in requirements[REQ-A-001] "
       "(expected must, should, or could)\n"},
      {"strict",
       "[[requirements]]\nid = \"REQ-A-001\"\n\"k\\n::add-mask::hidden\" = 1\n",
       {"--strict"},
       "manifest_error: unknown key 'k\\x0a::add-mask::hidden' in requirements[REQ-A-001] at "
       "line 3\n"},
  };
  for (const Case& c : cases) {
    TempRepo repo;
    repo.write("zandrel.toml", c.manifest);
    std::vector<std::string> args = {"check", "--root", repo.root().string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult r = run_zandrel(args);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// Formats whose bytes are data keep their own escaping, and no line of the
// documents they print starts a command: JUnit shows a line feed of a title
// as a reference, as JSON shows it as "\n".
TEST(ForgedCommandsTest, DataFormatsOnStandardOutputCarryNoCommandLine) {
  TempRepo repo;
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "title = \"Alpha\\n::error file=x::forged\\n  ::add-mask::hidden ##[error]old\"\n");
  repo.write(FORGED_FILE, "[doc->REQ-A-001]\n[impl->REQ-B-001]\n");
  for (const std::string format : {"junit", "json", "sarif"}) {
    const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", format});
    EXPECT_EQ(r.status, 1) << format << "\n" << r.err;
    std::vector<std::string> commands;
    for (const std::string& line : hazards(r.out, false)) {
      if (line.starts_with("command: ")) commands.push_back(line);
    }
    EXPECT_EQ(commands, std::vector<std::string>{}) << format << "\n" << r.out;
  }
}

}  // namespace
}  // namespace zandrel::testing
