// The command against inputs a pull request controls: special files where
// files belong, unusual standard input, and option values that name nothing.
// Each case runs under a time limit, so that a regression that waits fails
// the test instead of hanging it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

constexpr const char* MANIFEST =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\nrequired_stages = [\"impl\"]\n";

// Runs zandrel with `args` under a 20-second limit, its standard input
// set up by the shell redirection `input` ("<&-" closes it).
RunResult run_bounded(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{"sh", "-c", "exec timeout 20 \"$@\" " + input, "sh",
                                ZANDREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, {});
}

struct FailureCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;  // shell redirection of standard input
  std::string err;    // the whole of standard error
};

void expect_failures(const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    const RunResult r = run_bounded(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

std::string usage_error(std::string_view message) {
  return std::string(message) + "\nRun with --help for more information.\n";
}

// ---------------------------------------------------------------------------
// Regression: inputs that are not regular files. A FIFO made the command
// wait forever, /dev/zero grew memory until the process died, and a failed
// read of standard input passed for an empty diff.

TEST(HostileInputTest, DiffInputsMustBeRegularFilesOrReadableStandardInput) {
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  const std::string root = repo.root().string();
  const std::string fifo = root + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  repo.write("dir/keep", "");
  const std::string dir = root + "/dir";

  expect_failures({
      {"diff file is a FIFO",
       {"diff", "--root", root, "--diff-file", fifo},
       "</dev/null",
       "zandrel diff: cannot read " + fifo + ": not a regular file\n"},
      {"diff file is a device",
       {"diff", "--root", root, "--diff-file", "/dev/null"},
       "</dev/null",
       "zandrel diff: cannot read /dev/null: not a regular file\n"},
      {"diff file is a directory",
       {"diff", "--root", root, "--diff-file", dir},
       "</dev/null",
       "zandrel diff: cannot read " + dir + ": Is a directory (os error 21)\n"},
      {"base manifest is a FIFO",
       {"diff", "--root", root, "--diff-file", "-", "--base-manifest", fifo},
       "</dev/null",
       "zandrel diff: base manifest: cannot read " + fifo + ": not a regular file\n"},
      {"base manifest is a device",
       {"diff", "--root", root, "--diff-file", "-", "--base-manifest", "/dev/null"},
       "</dev/null",
       "zandrel diff: base manifest: cannot read /dev/null: not a regular file\n"},
      {"standard input closed",
       {"diff", "--root", root, "--diff-file", "-"},
       "<&-",
       "zandrel diff: cannot read standard input: Bad file descriptor (os error 9)\n"},
      {"standard input is a directory",
       {"diff", "--root", root, "--diff-file", "-"},
       "<" + dir,
       "zandrel diff: cannot read standard input: Is a directory (os error 21)\n"},
      {"base manifest from a closed standard input",
       {"diff", "--root", root, "--diff-file", root + "/zandrel.toml", "--base-manifest", "-"},
       "<&-",
       "zandrel diff: base manifest: cannot read standard input: Bad file descriptor (os error "
       "9)\n"},
  });
}

TEST(HostileInputTest, ManifestThatIsAFifoFailsTheCommand) {
  TempRepo repo;
  const std::string manifest = (repo.root() / "zandrel.toml").string();
  ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
  const std::string root = repo.root().string();
  const std::string message = "manifest_error: cannot read zandrel.toml (not a regular file)\n";
  expect_failures({
      {"check", {"check", "--root", root}, "</dev/null", message},
      {"lint", {"lint", "--root", root}, "</dev/null", message},
      {"review", {"review", "--root", root}, "</dev/null", message},
      {"diff", {"diff", "--root", root, "--diff-file", "-"}, "</dev/null", message},
  });
}

TEST(HostileInputTest, StandardInputForBothOrEmptyFileNamesAreUsageErrors) {
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  const std::string root = repo.root().string();
  expect_failures({
      {"both from standard input",
       {"diff", "--root", root, "--diff-file", "-", "--base-manifest", "-"},
       "</dev/null",
       usage_error("zandrel diff: --diff-file and --base-manifest cannot both read standard "
                   "input")},
      {"empty diff file name",
       {"diff", "--root", root, "--diff-file", ""},
       "</dev/null",
       usage_error("zandrel diff: --diff-file needs a file name, or \"-\"")},
      {"empty base manifest name",
       {"diff", "--root", root, "--diff-file", "-", "--base-manifest", ""},
       "</dev/null",
       usage_error("zandrel diff: --base-manifest needs a file name, or \"-\"")},
      {"empty base manifest name with a base revision",
       {"diff", "--root", root, "--base", "HEAD", "--base-manifest", ""},
       "</dev/null",
       usage_error("zandrel diff: --base-manifest needs a file name, or \"-\"")},
  });
}

TEST(HostileInputTest, StandardInputStillServesEitherInput) {
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  repo.write("old.toml", "[[requirements]]\nid = \"REQ-Z-001\"\n");
  repo.write("empty.diff", "");
  const std::string root = repo.root().string();
  const RunResult base_from_stdin = run_bounded(
      {"diff", "--root", root, "--diff-file", root + "/empty.diff", "--base-manifest", "-"},
      "<" + root + "/old.toml");
  EXPECT_EQ(base_from_stdin.status, 0) << base_from_stdin.err;
  EXPECT_EQ(base_from_stdin.out,
            "touched lines: none\n"
            "touched evidence: none\n"
            "requirement changes:\n"
            "  added REQ-A-001\n"
            "  removed REQ-Z-001\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");

  // Standard input that is /dev/null is an empty diff, as before.
  const RunResult empty = run_bounded({"diff", "--root", root, "--diff-file", "-"}, "</dev/null");
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out,
            "touched lines: none\n"
            "touched evidence: none\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
}

// ---------------------------------------------------------------------------
// Regression: a manifest of a few hundred kilobytes declaring thousands of
// stages and requirements stopped the program on an internal invariant.
TEST(HostileInputTest, ManifestTooLargeToTraceIsAnErrorOfEveryTracingCommand) {
  TempRepo repo;
  std::string manifest;
  for (int i = 0; i < 4092; ++i) manifest += "[stages.s" + std::to_string(i) + "]\n";
  for (int i = 0; i < 4097; ++i) {
    manifest += "[[requirements]]\nid = \"REQ-" + std::to_string(i) + "\"\n";
  }
  repo.write("zandrel.toml", manifest);
  repo.write("empty.diff", "");
  const std::string root = repo.root().string();
  const std::string message =
      "manifest_error: too large to trace: 4097 requirements over 4096 stages make 16781312 "
      "requirement stages, more than the 16777216 a report can hold\n";
  expect_failures({
      {"check", {"check", "--root", root}, "</dev/null", message},
      {"check json", {"check", "--root", root, "--format", "json"}, "</dev/null", message},
      {"review", {"review", "--root", root}, "</dev/null", message},
      {"diff",
       {"diff", "--root", root, "--diff-file", root + "/empty.diff"},
       "</dev/null",
       message},
  });
  // Lint reads titles alone and builds no trace.
  const RunResult lint = run_bounded({"lint", "--root", root}, "</dev/null");
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(lint.out, "4097 requirement(s), 0 finding(s)\n");
}

}  // namespace
}  // namespace zandrel::testing
