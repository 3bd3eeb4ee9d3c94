// A command whose output is lost says so on standard error and exits 2; it
// never reports "clean" or "findings" over output nobody received.
#include <gtest/gtest.h>

#include "cli/stream_runner.h"

namespace zandrel::testing {
namespace {

// A repository with one finding, so that a lost write must turn exit 1 (and
// exit 0 for the commands that always succeed) into 2.
void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"go\"\n"
             "required_stages = [\"impl\"]\n");
  repo.write("src/a.rs", "fn a() {}\n// [unit->REQ-A-001]\n");
  repo.write(
      "change.diff",
      "--- a/src/a.rs\n+++ b/src/a.rs\n@@ -0,0 +1,2 @@\n+fn a() {}\n+// [unit->REQ-A-001]\n");
}

TEST(WriteFailureTest, LostStandardOutputExitsTwoOnEveryCommand) {
  TempRepo repo;
  write_repo(repo);
  const std::string root = repo.root().string();
  const std::string diff = (repo.root() / "change.diff").string();
  struct Case {
    std::vector<std::string> args;
    std::string command;  // as the message names it
  };
  const Case cases[] = {
      {{"check", "--root", root}, "zandrel check"},
      {{"check", "--root", root, "--format", "json"}, "zandrel check"},
      {{"check", "--root", root, "--fail-on", "never"}, "zandrel check"},
      {{"lint", "--root", root}, "zandrel lint"},
      {{"lint", "--root", root, "--format", "json"}, "zandrel lint"},
      {{"lint", "--root", root, "--format", "prompt"}, "zandrel lint"},
      {{"review", "--root", root}, "zandrel review"},
      {{"diff", "--root", root, "--diff-file", diff}, "zandrel diff"},
      {{"diff", "--root", root, "--diff-file", diff, "--format", "json"}, "zandrel diff"},
      {{"diff", "--root", root, "--diff-file", diff, "--format", "prompt"}, "zandrel diff"},
      {{"--help"}, "zandrel"},
      {{"check", "--help"}, "zandrel"},
      {{"--version"}, "zandrel"},
  };
  struct Sink {
    StdoutKind kind;
    std::string reason;
  };
  const Sink sinks[] = {
      {StdoutKind::DevFull, "No space left on device (os error 28)"},
      {StdoutKind::Closed, "Bad file descriptor (os error 9)"},
  };
  for (const Sink& sink : sinks) {
    for (const Case& c : cases) {
      const RunResult r = run_zandrel_with(c.args, {.stdout_kind = sink.kind});
      const std::string label = ::testing::PrintToString(c.args) + " / " + sink.reason;
      EXPECT_EQ(r.status, 2) << label;
      EXPECT_EQ(r.err, c.command + ": cannot write to standard output: " + sink.reason + "\n")
          << label;
    }
  }
}

// The same commands with a working standard output still succeed: the
// guard against lost output must not turn into a failure of its own.
TEST(WriteFailureTest, DevNullIsAWorkingStandardOutput) {
  TempRepo repo;
  write_repo(repo);
  const RunResult check =
      run_zandrel_with({"check", "--root", repo.root().string(), "--fail-on", "never"},
                       {.stdout_kind = StdoutKind::DevNull});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  const RunResult review = run_zandrel_with({"review", "--root", repo.root().string()},
                                            {.stdout_kind = StdoutKind::DevNull});
  EXPECT_EQ(review.status, 0) << review.err;
  EXPECT_EQ(review.err, "");
}

}  // namespace
}  // namespace zandrel::testing
