// The warning about the links a scan did not follow, as the command words
// it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace zandrel::cli {
namespace {

TEST(LinkWarningTest, CountsEachLinkOnceAndNamesTheFirstFew) {
  struct Case {
    std::vector<std::string> links;
    std::optional<std::string> warning;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"a/b"}, "1 symbolic link was not followed: a/b"},
      {{"a/b", "c", "d"}, "3 symbolic links were not followed: a/b, c, d"},
      {{"a/b", "c", "d", "e"}, "4 symbolic links were not followed: a/b, c, d, \u2026"},
      // Met again from an overlapping root: counted and named once, where
      // first met.
      {{"d", "a", "d", "a"}, "2 symbolic links were not followed: d, a"},
      {{"x", "y", "x", "z", "y", "w"}, "4 symbolic links were not followed: x, y, z, \u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unfollowed_links_warning(c.links), c.warning) << c.links.size();
  }
}

}  // namespace
}  // namespace zandrel::cli
