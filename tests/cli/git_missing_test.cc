// The command where git cannot be started at all (not on PATH): what needs
// git says so in its own words, and what does not runs as ever.
#include <gtest/gtest.h>

#include <string>

#include "cli/stream_runner.h"

namespace zandrel::testing {
namespace {

class GitMissingTest : public ::testing::Test {
 protected:
  GitMissingTest() { repo_.write("empty/.keep", ""); }

  RunResult run(const std::vector<std::string>& args) const {
    RunSetup setup;
    setup.env = {{"PATH", (repo_.root() / "empty").string()}};
    return run_zandrel_with(args, setup);
  }

  TempRepo repo_;
};

constexpr const char* NO_GIT = "No such file or directory (os error 2)";

TEST_F(GitMissingTest, TrackedOnlyNamesTheMissingGitBeforeAnyWarning) {
  repo_.write("zandrel.toml",
              "[scan]\ngit_tracked_only = true\n"
              "[[requirements]]\nid = \"REQ-A-001\"\ntitel = \"x\"\n");
  const RunResult r = run({"check", "--root", repo_.root().string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("manifest_error: scan.git_tracked_only is true, but git cannot be "
                               "run: ") +
                       NO_GIT + "\n");
}

TEST_F(GitMissingTest, DiffAgainstABaseSaysGitCannotRun) {
  repo_.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\n");
  const RunResult r = run({"diff", "--root", repo_.root().string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string("zandrel diff: cannot run git: ") + NO_GIT + "\n");
}

TEST_F(GitMissingTest, ACheckThatWalksNeedsNoGit) {
  repo_.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\n");
  const RunResult r = run({"check", "--root", repo_.root().string(), "--format", "json"});
  EXPECT_EQ(r.status, 1) << r.err;  // the missing stages
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace zandrel::testing
