/*
 * Feeds parse_ls_files sample listings in which each path ends in a NUL byte and compares the
 * whole returned vector, so order and repeats count as well as content.
 */
#include "git_runner/tracked_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandrel {
namespace {

TEST(ParseLsFilesTest, SplitsAtNulKeepingPathsByteForByte) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view name;
    std::string_view output;
    std::vector<std::string> paths;
  };
  // The sv suffix keeps the embedded NULs: a plain literal would be measured up to its first NUL,
  // and "b.rs\0a/c.md\0" would arrive as just "b.rs". Only neighbouring repeats collapse, so a.md,
  // b.md, a.md stays three paths.
  const Case cases[] = {
      {"nothing tracked", "", {}},
      {"in git's order", "b.rs\0a/c.md\0"sv, {"b.rs", "a/c.md"}},
      {"names git would quote without -z",
       "a b.md\0tab\there.md\0new\nline.md\0\xFF.md\0"sv,
       {"a b.md", "tab\there.md", "new\nline.md", "\xFF.md"}},
      {"an unmerged file, once per stage", "a.md\0a.md\0a.md\0b.md\0"sv, {"a.md", "b.md"}},
      {"the same path apart is kept twice", "a.md\0b.md\0a.md\0"sv, {"a.md", "b.md", "a.md"}},
      {"a last entry without its NUL", "a.md\0b.md"sv, {"a.md", "b.md"}},
      {"empty entries", "\0\0a.md\0\0"sv, {"a.md"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ls_files(c.output), c.paths) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
