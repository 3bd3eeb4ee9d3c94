// Runs git to build the real repositories of end-to-end tests, with an
// identity and defaults that do not depend on the machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {

// Runs git with `args` in `dir` and returns how it ended.
inline RunResult git_in(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com",
                             "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
  return run_program(args, dir);
}

// Runs git with `args` in `dir` and returns its standard output without the
// line feeds that end it; the test fails when git does.
inline std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const RunResult r = git_in(dir, args);
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << "\n" << r.err;
  return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
}

}  // namespace zandrel::testing
