// The gate of `zandrel check` and `zandrel lint`: --fail-on and --baseline
// decide the exit status; the listing adds only what the baseline tells.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

using testing_support::slurp;

// A repository whose only finding has the given severity: a missing stage
// of a requirement of that priority. "none" gives a clean repository.
void write_repo_with_finding(const TempRepo& repo, const std::string& priority) {
  std::string manifest = "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n";
  if (priority != "none") {
    manifest += "[[requirements]]\nid = \"REQ-B-001\"\npriority = \"" + priority +
                "\"\nrequired_stages = [\"impl\"]\n";
  }
  repo.write("zandrel.toml", manifest);
  repo.write("a.md", "[doc->REQ-A-001]\n");
}

// [unit->ZR-GATE-001]
TEST(FailOnTest, CheckExitsOneOnlyAtOrAboveTheThreshold) {
  struct Case {
    std::string finding;  // severity of the one finding, or "none"
    std::string fail_on;  // "" for the default
    int status;
  };
  const Case cases[] = {
      {"none", "", 0},       {"none", "could", 0},   {"none", "never", 0}, {"could", "", 1},
      {"could", "could", 1}, {"could", "should", 0}, {"could", "must", 0}, {"should", "should", 1},
      {"should", "must", 0}, {"must", "must", 1},    {"must", "never", 0}, {"must", "", 1},
  };
  for (const Case& c : cases) {
    TempRepo repo;
    write_repo_with_finding(repo, c.finding);
    const RunResult plain = run_zandrel({"check"}, "", repo.root());
    std::vector<std::string> args = {"check"};
    if (!c.fail_on.empty()) args.insert(args.end(), {"--fail-on", c.fail_on});
    const RunResult r = run_zandrel(args, "", repo.root());
    EXPECT_EQ(r.status, c.status) << c.finding << " / " << c.fail_on << "\n" << r.err;
    EXPECT_EQ(r.out, plain.out) << "the listing does not depend on the gate";
    EXPECT_EQ(r.err, "");
  }
}

TEST(FailOnTest, LintGatesOnTheSeverityOfItsFindings) {
  TempRepo repo;
  // One title finding, of a should requirement.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"go\"\npriority = \"should\"\n");
  struct Case {
    std::vector<std::string> extra;
    int status;
  };
  const Case cases[] = {
      {{}, 1},
      {{"--fail-on", "could"}, 1},
      {{"--fail-on", "should"}, 1},
      {{"--fail-on", "must"}, 0},
      {{"--fail-on", "never"}, 0},
      {{"--format", "json", "--fail-on", "must"}, 0},
      {{"--format", "json", "--fail-on", "should"}, 1},
      {{"--format", "prompt", "--fail-on", "could"}, 0},  // a prompt always exits 0
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lint", "--root", repo.root().string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = run_zandrel(args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.extra) << r.err;
  }
}

TEST(FailOnTest, UnknownValuesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"check", "--fail-on", "high"},
       "--fail-on: high not in {must,should,could,never}\nRun with --help for more information.\n"},
      {{"lint", "--fail-on", "Must"},
       "--fail-on: Must not in {must,should,could,never}\nRun with --help for more information.\n"},
      {{"check", "--color", "sometimes"},
       "--color: sometimes not in {auto,always,never}\nRun with --help for more information.\n"},
      {{"review", "--fail-on", "must"},
       "The following arguments were not expected: must --fail-on\nRun with --help for more "
       "information.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
}

// A team adopting zandrel records today's findings, then fails only on
// what a change adds.
// [unit->ZR-BASELINE-001]
TEST(BaselineOptionTest, OnlyFindingsTheBaselineLacksFailTheBuild) {
  TempRepo repo;
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("ghost.rs", "// [impl->REQ-Z-999]\n");

  const RunResult recorded =
      run_zandrel({"check", "--format", "json", "--fail-on", "never"}, "", repo.root());
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  repo.write("baseline.json", recorded.out);

  const RunResult same = run_zandrel({"check", "--baseline", "baseline.json"}, "", repo.root());
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.err, "");
  EXPECT_EQ(same.out, run_zandrel({"check"}, "", repo.root()).out +
                          "0 of 2 finding(s) new since the baseline\nverdict: pass\n");

  // The known tag moves down a few lines: still the same finding.
  repo.write("ghost.rs", "\n\n\nfn f() {}\n// [impl->REQ-Z-999]\n");
  const RunResult moved = run_zandrel({"check", "--baseline", "baseline.json"}, "", repo.root());
  EXPECT_EQ(moved.status, 0) << moved.out;

  // The same undeclared id once more in the same file, and in a new file.
  repo.write("ghost.rs", "// [impl->REQ-Z-999]\n// [unit->REQ-Z-999]\n");
  repo.write("ghost2.rs", "// [impl->REQ-Z-999]\n");
  const RunResult worse = run_zandrel({"check", "--baseline", "baseline.json"}, "", repo.root());
  EXPECT_EQ(worse.status, 1);
  EXPECT_TRUE(worse.out.ends_with(
      "4 finding(s)\n2 of 4 finding(s) new since the baseline\nverdict: fail\n"))
      << worse.out;
  // The new findings are of severity must: a gate at must still fails, and
  // report-only mode does not.
  EXPECT_EQ(
      run_zandrel({"check", "--baseline", "baseline.json", "--fail-on", "must"}, "", repo.root())
          .status,
      1);
  EXPECT_EQ(
      run_zandrel({"check", "--baseline", "baseline.json", "--fail-on", "never"}, "", repo.root())
          .status,
      0);

  // The JSON document is the same with or without a baseline.
  EXPECT_EQ(
      run_zandrel({"check", "--format", "json", "--baseline", "baseline.json"}, "", repo.root())
          .out,
      run_zandrel({"check", "--format", "json"}, "", repo.root()).out);
}

TEST(BaselineOptionTest, ANewFindingBelowTheThresholdPasses) {
  TempRepo repo;
  write_repo_with_finding(repo, "none");
  repo.write("baseline.json", run_zandrel({"check", "--format", "json"}, "", repo.root()).out);
  write_repo_with_finding(repo, "should");
  EXPECT_EQ(run_zandrel({"check", "--baseline", "baseline.json"}, "", repo.root()).status, 1);
  EXPECT_EQ(
      run_zandrel({"check", "--baseline", "baseline.json", "--fail-on", "must"}, "", repo.root())
          .status,
      0);
}

// A baseline that cannot be used is a usage error before the manifest is
// read (the one here is broken) and before anything is written.
TEST(BaselineOptionTest, UnusableBaselinesAreUsageErrors) {
  TempRepo repo;
  repo.write("zandrel.toml", "not toml [\n");
  repo.write("lint.json",
             "{\n  \"requirementCount\": 1,\n  \"findingCount\": 0,\n  \"findings\": []\n}\n");
  repo.write("v2.json", "{\"schemaVersion\": 2, \"findings\": []}");
  repo.write("notes.txt", "findings: none\n");
  repo.write("dir/.keep", "");
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"missing.json",
       "zandrel check: cannot read baseline missing.json: No such file or directory (os error "
       "2)\n"},
      {"dir", "zandrel check: cannot read baseline dir: Is a directory (os error 21)\n"},
      {"", "zandrel check: --baseline '' names no file\n"},
      {"notes.txt", "zandrel check: baseline notes.txt is not JSON: syntax error at byte 2\n"},
      {"lint.json",
       "zandrel check: baseline lint.json is not a schema-1 report: no \"schemaVersion\"\n"},
      {"v2.json",
       "zandrel check: baseline v2.json is not a schema-1 report: \"schemaVersion\" is 2, not "
       "1\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel(
        {"check", "--baseline", c.file, "--output", "json=written.json"}, "", repo.root());
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(repo.root() / "written.json"));
  }
}

// The files written with --output carry the same verdict on new findings.
TEST(BaselineOptionTest, TextFilesEndWithTheNewFindingCountToo) {
  TempRepo repo;
  write_repo_with_finding(repo, "must");
  repo.write("baseline.json", "{\"schemaVersion\": 1, \"findings\": []}");
  const RunResult r = run_zandrel(
      {"check", "--baseline", "baseline.json", "--output", "text=r.txt"}, "", repo.root());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("1 of 1 finding(s) new since the baseline\nverdict: fail\n"))
      << r.out;
  EXPECT_EQ(slurp(repo.root() / "r.txt"), r.out);
}

}  // namespace
}  // namespace zandrel::testing
