// The version: what the headers announce, what the library reports and what
// the command prints must be one and the same.
#include "zandrel/version.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

namespace zandrel {
namespace {

using testing::run_zandrel;

TEST(VersionTest, HeadersLibraryAndCommandAgree) {
  std::string from_parts = std::to_string(ZANDREL_VERSION_MAJOR);
  from_parts += '.';
  from_parts += std::to_string(ZANDREL_VERSION_MINOR);
  from_parts += '.';
  from_parts += std::to_string(ZANDREL_VERSION_PATCH);
  EXPECT_EQ(from_parts, ZANDREL_VERSION_STRING);
  EXPECT_EQ(version(), ZANDREL_VERSION_STRING);

  const testing::RunResult printed = run_zandrel({"--version"});
  EXPECT_EQ(printed.status, 0);
  std::string expected = "zandrel ";
  expected += version();
  expected += '\n';
  EXPECT_EQ(printed.out, expected);
}

}  // namespace
}  // namespace zandrel
