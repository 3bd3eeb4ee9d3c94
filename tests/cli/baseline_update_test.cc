// A baseline that tightens: `zandrel check` tells on standard error which
// baseline findings are gone, and --baseline-update writes the baseline
// without them; and the verdict the report formats show is the gate's.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

using testing_support::slurp;

// REQ-A-001 lacks impl; ghost.rs and ghost2.rs tag the undeclared REQ-Z-999.
void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("ghost.rs", "// [impl->REQ-Z-999]\n");
  repo.write("ghost2.rs", "// [impl->REQ-Z-999]\n");
}

TEST(BaselineUpdateTest, FixedFindingsAreToldAndLeftOutOfTheRefreshedBaseline) {
  TempRepo repo;
  write_repo(repo);
  repo.write("baseline.json", run_zandrel({"check", "--format", "json"}, "", repo.root()).out);

  // One known finding fixed, one new one added.
  std::filesystem::remove(repo.root() / "ghost2.rs");
  repo.write("ghost3.rs", "// [unit->REQ-Y-001]\n");
  const RunResult told = run_zandrel({"check", "--baseline", "baseline.json"}, "", repo.root());
  EXPECT_EQ(told.status, 1);
  EXPECT_EQ(told.err,
            "zandrel check: 1 baseline finding(s) fixed; refresh the baseline with "
            "--baseline-update\n");

  const RunResult updated =
      run_zandrel({"check", "--baseline", "baseline.json", "--baseline-update", "baseline.json"},
                  "", repo.root());
  EXPECT_EQ(updated.status, 1);
  EXPECT_EQ(updated.out, told.out);
  EXPECT_EQ(updated.err,
            "zandrel check: 1 baseline finding(s) fixed; the refreshed baseline is in "
            "baseline.json\n");
  // The refreshed baseline is the report of this run without the new
  // finding: byte for byte what --format json gives once it is gone.
  const std::string refreshed = slurp(repo.root() / "baseline.json");
  std::filesystem::remove(repo.root() / "ghost3.rs");
  EXPECT_EQ(refreshed, run_zandrel({"check", "--format", "json"}, "", repo.root()).out);

  // Against the refreshed baseline nothing is fixed, and the new finding is
  // still new.
  repo.write("ghost3.rs", "// [unit->REQ-Y-001]\n");
  const RunResult again = run_zandrel({"check", "--baseline", "baseline.json"}, "", repo.root());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "");
  EXPECT_TRUE(again.out.ends_with("1 of 3 finding(s) new since the baseline\nverdict: fail\n"))
      << again.out;
}

TEST(BaselineUpdateTest, NothingFixedIsNothingTold) {
  TempRepo repo;
  write_repo(repo);
  repo.write("baseline.json", run_zandrel({"check", "--format", "json"}, "", repo.root()).out);
  const RunResult r = run_zandrel(
      {"check", "--baseline", "baseline.json", "--baseline-update", "fresh.json"}, "", repo.root());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(repo.root() / "fresh.json"), slurp(repo.root() / "baseline.json"));
}

// Checked before the scan (the manifest here is broken), and nothing is
// written.
TEST(BaselineUpdateTest, UnusableTargetsAreUsageErrors) {
  TempRepo repo;
  repo.write("zandrel.toml", "not toml [\n");
  repo.write("baseline.json", "{\"schemaVersion\": 1, \"findings\": []}");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--baseline-update", "fresh.json"}, "zandrel check: --baseline-update needs --baseline\n"},
      {{"--baseline", "baseline.json", "--baseline-update", ""},
       "zandrel check: --baseline-update '' names no file\n"},
      {{"--root", ".", "--baseline", "baseline.json", "--baseline-update", "zandrel.toml"},
       "zandrel check: --baseline-update 'zandrel.toml' would overwrite ./zandrel.toml, the "
       "manifest this command reads\n"},
      {{"--baseline", "baseline.json", "--output", "json=r.json", "--baseline-update", "r.json"},
       "zandrel check: --baseline-update 'r.json' writes the same file as --output "
       "'json=r.json'\n"},
      {{"--baseline", "baseline.json", "--baseline-update", "out/fresh.json"},
       "zandrel check: cannot write to out/fresh.json: No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zandrel(args, "", repo.root());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(repo.root() / "fresh.json"));
    EXPECT_FALSE(std::filesystem::exists(repo.root() / "r.json"));
  }
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"), "not toml [\n");
}

// Each format that tells a verdict tells the gate's: a baseline that holds
// every finding passes, and --fail-on never is never a failure.
TEST(GateVerdictTest, FormatsShowTheGatesVerdict) {
  TempRepo repo;
  write_repo(repo);
  repo.write("baseline.json", run_zandrel({"check", "--format", "json"}, "", repo.root()).out);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string shown;  // a part of standard output
  };
  const Case cases[] = {
      {{"--format", "markdown", "--baseline", "baseline.json"},
       0,
       "\u2705 **Pass: 0 of 1 requirement complete; 3 findings, 0 new since the baseline.**\n"},
      {{"--format", "markdown", "--fail-on", "never"},
       0,
       "\u2139\uFE0F **Report only: 0 of 1 requirement complete; 3 findings.**\n"},
      {{"--format", "markdown"}, 1, "\u274C **0 of 1 requirement complete; 3 findings.**\n"},
      {{"--format", "html", "--fail-on", "never"},
       0,
       "\"findings\":3,\"verdict\":\"report only\"}"},
      {{"--format", "html", "--baseline", "baseline.json"},
       0,
       "\"findings\":3,\"newFindings\":0,\"verdict\":\"pass\"}"},
      {{"--format", "html"}, 1, "\"findings\":3},"},
      {{"--baseline", "baseline.json", "--fail-on", "never"},
       0,
       "3 finding(s)\n0 of 3 finding(s) new since the baseline\nverdict: report only\n"},
      {{"--format", "github", "--baseline", "baseline.json"},
       0,
       "::notice::3 known finding(s) in the baseline are not shown\n1 requirement(s)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zandrel(args, "", repo.root());
    EXPECT_EQ(r.status, c.status) << c.shown;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace zandrel::testing
