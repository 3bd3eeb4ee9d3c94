// Where findings are anchored for the formats that need one file and line
// per finding.
#include "output/finding_location.h"

#include <gtest/gtest.h>

#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::manifest_with;
using testing::requirement;

Finding finding(std::string_view code, std::optional<std::string> id,
                std::optional<std::string> path, std::optional<uint64_t> line) {
  Finding f;
  f.code = std::string(code);
  f.requirement_id = std::move(id);
  f.path = std::move(path);
  f.line = line;
  return f;
}

TEST(FindingLocator, AnchorsEachFindingToAFileAndLine) {
  Requirement a = requirement("REQ-A-001", {"doc"});
  a.line = 4;
  Requirement b = requirement("REQ-B-001", {"doc"});  // built in code: line unknown
  // The manifest is a temporary destroyed at the end of this statement, so the locator must keep
  // its own copy of what it needs.
  const FindingLocator locator(manifest_with({a, b}));

  struct Case {
    std::string_view name;
    Finding finding;
    FindingLocation expected;
  };
  const Case cases[] = {
      {"missing stage: the requirement's declaration",
       finding(CODE_MISSING_STAGE, "REQ-A-001", std::nullopt, std::nullopt),
       {"zandrel.toml", 4}},
      {"title lint finding: the requirement's declaration",
       finding(CODE_REQUIREMENT_QUALITY, "REQ-A-001", std::nullopt, std::nullopt),
       {"zandrel.toml", 4}},
      {"declaration line unknown",
       finding(CODE_MISSING_STAGE, "REQ-B-001", std::nullopt, std::nullopt),
       {"zandrel.toml", 1}},
      {"requirement not in the manifest",
       finding(CODE_MISSING_STAGE, "REQ-C-001", std::nullopt, std::nullopt),
       {"zandrel.toml", 1}},
      {"no requirement, no path",
       finding(CODE_SCAN_ERROR, std::nullopt, std::nullopt, std::nullopt),
       {"zandrel.toml", 1}},
      {"a path wins over the requirement",
       finding(CODE_UNDECLARED_ID, "REQ-A-001", "src/a.rs", 7),
       {"src/a.rs", 7}},
      {"malformed tag",
       finding(CODE_PARSE_ERROR, std::nullopt, "docs/a b.md", 3),
       {"docs/a b.md", 3}},
      {"unreadable file: line 1",
       finding(CODE_SCAN_ERROR, std::nullopt, "src/bad.md", std::nullopt),
       {"src/bad.md", 1}},
      {"a root written with dots",
       finding(CODE_SCAN_ERROR, std::nullopt, "./src/.", std::nullopt),
       {"src", 1}},
      {"the repository root itself",
       finding(CODE_SCAN_ERROR, std::nullopt, ".", std::nullopt),
       {"zandrel.toml", 1}},
      {"an empty path",
       finding(CODE_SCAN_ERROR, std::nullopt, "", std::nullopt),
       {"zandrel.toml", 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locator.locate(c.finding), c.expected) << c.name;
  }
}

TEST(CleanRelativePath, DropsDotAndEmptyComponents) {
  struct Case {
    std::string_view path;
    std::string_view expected;
  };
  // A ".." removes the component before it and stays when there is none: in a/../../b the first
  // cancels a, the second remains, giving ../b. Names that merely contain dots, such as ..a or c.,
  // are kept.
  const Case cases[] = {
      {"a/b.rs", "a/b.rs"},
      {"./a/./b.rs", "a/b.rs"},
      {"a//b/", "a/b"},
      {".", ""},
      {"", ""},
      {"./", ""},
      {"a/../b", "b"},
      {"a/b/../..", ""},
      {"../a", "../a"},
      {"a/../../b", "../b"},
      {"..a/.b/c.", "..a/.b/c."},
      {"dir with space/f#1.md", "dir with space/f#1.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_relative_path(c.path), c.expected) << "'" << c.path << "'";
  }
}

}  // namespace
}  // namespace zandrel
