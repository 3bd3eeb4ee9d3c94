// --jobs on the commands that scan: the same bytes whatever the number of
// threads, and a usage error for anything but a number of threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// A repository with enough files, findings and failures that the threads
// finish out of order.
void write_repo(const TempRepo& repo) {
  // REQ-A-001 needs a unit tag that no file supplies, so it stays incomplete and the report has a
  // gap to describe besides the findings from the files.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha sends the beta reply\"\n"
             "required_stages = [\"doc\", \"impl\", \"unit\"]\n"
             "[[requirements]]\nid = \"REQ-B-001\"\ntitle = \"Beta keeps the log\"\n");
  // The 80 files spread over five directories, 16 in each; file 7, for example, becomes
  // src/m2/f7.rs. Each holds a valid tag, a malformed one and an undeclared id carrying its own
  // number, so results merged in another order would change the output.
  for (int i = 0; i < 80; ++i) {
    const std::string n = std::to_string(i);
    repo.write("src/m" + std::to_string(i % 5) + "/f" + n + ".rs",
               "// [impl->REQ-A-001]\n// [impl->REQ-ORPHAN-" + n + "]\n// [impl -> bad]\n");
  }
  repo.write("docs/a.md", "[doc->REQ-A-001]\n");
  // The byte 0xff can't occur in UTF-8, so this file is not valid text and adds a failure to the
  // results that must come out the same.
  repo.write("docs/bad.md", "[doc->REQ-B-001]\n\xff\n");
}

TEST(JobsOptionTest, OutputIsTheSameWhateverTheNumberOfThreads) {
  TempRepo repo;
  write_repo(repo);
  const std::string root = repo.root().string();
  const std::vector<std::vector<std::string>> commands = {
      {"check", "--format", "json"}, {"check"}, {"review"}};
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> one = command;
    one.insert(one.end(), {"--root", root, "--jobs", "1"});
    // The run with one thread is the reference for the others. No expected text is spelled out, so
    // the test keeps working when the report's wording changes.
    const RunResult expected = run_zandrel(one);
    // Without this check, a command that printed nothing at all would pass the comparisons below.
    EXPECT_NE(expected.out, "") << command[0];
    // The empty string means that --jobs is left out, which tests the default number of threads.
    // 64 is the largest number accepted.
    for (const std::string jobs : {"2", "4", "64", ""}) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--root", root});
      if (!jobs.empty()) args.insert(args.end(), {"--jobs", jobs});
      const RunResult r = run_zandrel(args);
      EXPECT_EQ(r.status, expected.status) << command[0] << " --jobs " << jobs;
      EXPECT_EQ(r.out, expected.out) << command[0] << " --jobs " << jobs;
      EXPECT_EQ(r.err, expected.err) << command[0] << " --jobs " << jobs;
    }
  }
}

TEST(JobsOptionTest, DiffOutputIsTheSameWhateverTheNumberOfThreads) {
  TempRepo repo;
  write_repo(repo);
  // The added line is the one that docs/a.md already holds, so the diff agrees with the files on
  // disk.
  repo.write("change.diff",
             "--- a/docs/a.md\n+++ b/docs/a.md\n@@ -1 +1 @@\n-old\n+[doc->REQ-A-001]\n");
  const std::string root = repo.root().string();
  const std::string diff = (repo.root() / "change.diff").string();
  const RunResult expected =
      run_zandrel({"diff", "--root", root, "--diff-file", diff, "--format", "json", "--jobs", "1"});
  EXPECT_NE(expected.out, "");
  const RunResult r =
      run_zandrel({"diff", "--root", root, "--diff-file", diff, "--format", "json", "--jobs", "4"});
  EXPECT_EQ(r.status, expected.status);
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.err, expected.err);
}

TEST(JobsOptionTest, AnythingButANumberOfThreadsIsAUsageError) {
  TempRepo repo;
  write_repo(repo);
  const std::string root = repo.root().string();
  // 0 and 65 lie just outside the range. "2x", "+2" and " 2" are forms that strtol would accept in
  // whole or in part, so they show that the entire value must be plain digits.
  const std::vector<std::string> bad = {"0", "-1", "65", "1000", "abc", "2x", "", "+2", " 2"};
  for (const char* command : {"check", "review"}) {
    for (const std::string& jobs : bad) {
      // The value is a separate argument, so "-1" must be taken as the value of --jobs and not as
      // an unknown option; the message expected below depends on that.
      const RunResult r = run_zandrel({command, "--root", root, "--jobs", jobs});
      EXPECT_EQ(r.status, 2) << command << " " << jobs;
      EXPECT_EQ(r.out, "") << command << " " << jobs;
      EXPECT_EQ(r.err, "--jobs: '" + jobs +
                           "' is not a number of threads from 1 to 64\n"
                           "Run with --help for more information.\n")
          << command << " " << jobs;
    }
  }
  // diff gets a single bad value, enough to show that it applies the same check with the same
  // message as the commands above.
  const RunResult diff = run_zandrel({"diff", "--root", root, "--diff-file", "-", "--jobs", "0"});
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.err,
            "--jobs: '0' is not a number of threads from 1 to 64\n"
            "Run with --help for more information.\n");
}

}  // namespace
}  // namespace zandrel::testing
