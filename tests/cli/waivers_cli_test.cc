// End-to-end runs with `[[waivers]]`: the day waivers are judged on
// (--today, or the current date), the exit status a waiver gives, and the
// usage errors of a --today that is not a date.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// REQ-A-001 needs impl and unit; impl is tagged, unit is waived until
// `expires`.
void write_waived_repo(const TempRepo& repo, const std::string& expires) {
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "required_stages = [\"impl\", \"unit\"]\n"
             "\n"
             "[[waivers]]\n"
             "requirement = \"REQ-A-001\"\n"
             "stage = \"unit\"\n"
             "category = \"deferred\"\n"
             "reason = \"The rig arrives in March\"\n"
             "approved_by = \"Q. Lead\"\n"
             "expires = " +
                 expires + "\n");
  // There is no unit tag anywhere, so the unit stage rests on the waiver alone.
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
}

// [unit->ZR-WAIVER-001]
TEST(CheckWaivers, TheWaiverHoldsThroughItsExpiryDayAndNotAfter) {
  TempRepo repo;
  write_waived_repo(repo, "2027-03-31");
  // The day judged on is the expiry day itself, which still counts as covered. The second run
  // moves only --today, by one day, so the change in outcome can come from nothing else.
  const RunResult held = run_zandrel({"check", "--today", "2027-03-31"}, "", repo.root());
  EXPECT_EQ(held.status, 0) << held.err;
  // A waived stage is marked [WV] and not [OK], yet the requirement counts as complete and gives
  // no finding.
  EXPECT_EQ(held.out,
            "REQ-A-001\n"
            "  required stages: [impl, unit]\n"
            "  [--] doc (not required)\n"
            "  [OK] impl\n"
            "        src/a.rs:1\n"
            "  [WV] unit\n"
            "        waiver active: deferred \u2014 The rig arrives in March (approved by Q. Lead, "
            "expires 2027-03-31)\n"
            "  [--] int (not required)\n"
            "\n"
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s), 1 stage(s) waived\n");
  const RunResult expired = run_zandrel({"check", "--today", "2027-04-01"}, "", repo.root());
  EXPECT_EQ(expired.status, 1) << expired.err;
  // An expired waiver gives two findings, in this order: the stage that is missing again, and the
  // waiver that no longer covers it.
  EXPECT_NE(expired.out.find("    [must] missing_stage REQ-A-001 stage=unit \u2014 Requirement is "
                             "missing unit test evidence\n"
                             "    [must] waiver_expired REQ-A-001 stage=unit zandrel.toml:5 "
                             "\u2014 Waiver expired on 2027-03-31: the stage counts as missing "
                             "again\n"),
            std::string::npos)
      << expired.out;
  // The waived count stays in the summary at 0 once a waiver has expired.
  EXPECT_NE(expired.out.find(", 0 stage(s) waived\n"), std::string::npos) << expired.out;
}

// Without --today the current date decides: a waiver to the last day the
// calendar writes holds, one from long ago does not.
TEST(CheckWaivers, WithoutTodayTheCurrentDateDecides) {
  TempRepo repo;
  write_waived_repo(repo, "9999-12-31");
  EXPECT_EQ(run_zandrel({"check"}, "", repo.root()).status, 0);
  // The same repository gets its manifest written again, so only the expiry date differs between
  // the two runs.
  write_waived_repo(repo, "2000-01-01");
  EXPECT_EQ(run_zandrel({"check"}, "", repo.root()).status, 1);
}

TEST(CheckWaivers, TodayThatIsNotADateIsAUsageError) {
  TempRepo repo;
  write_waived_repo(repo, "2027-03-31");
  // The loop variable is a std::string so that the comparison with "diff" and the joining below
  // work on text, not on pointers.
  for (const std::string command : {"check", "review", "diff"}) {
    // A date must have the right shape and also exist: 2027-4-1 lacks its zeros, and 2027-02-30 is
    // well formed but February 2027 has 28 days.
    for (const std::string day : {"2027-4-1", "2027-02-30", "tomorrow", ""}) {
      std::vector<std::string> args{command, "--today", day};
      if (command == "diff") args.insert(args.end(), {"--diff-file", "-"});
      const RunResult r = run_zandrel(args, "", repo.root());
      EXPECT_EQ(r.status, 2) << command << " " << day;
      EXPECT_EQ(r.out, "") << command << " " << day;
      EXPECT_EQ(r.err, "zandrel " + command + ": --today '" + day +
                           "' is not a date (expected YYYY-MM-DD)\n")
          << command << " " << day;
    }
  }
}

TEST(CheckWaivers, ReviewAndDiffJudgeWaiversOnTheDayGiven) {
  TempRepo repo;
  write_waived_repo(repo, "2027-03-31");
  // The waiver has expired by this day and check would exit 1, but review and diff exit 0 all the
  // same.
  EXPECT_EQ(run_zandrel({"review", "--today", "2027-04-01"}, "", repo.root()).status, 0);
  const RunResult diff = run_zandrel(
      {"diff", "--today", "2027-04-01", "--diff-file", "-", "--format", "json"}, "", repo.root());
  EXPECT_EQ(diff.status, 0) << diff.err;
}

TEST(CheckWaivers, AFaultyWaiverStopsTheCheck) {
  TempRepo repo;
  // The category is the one named in the error; waivers are counted from 0, so the first is
  // waivers[0].
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\n"
             "[[waivers]]\nrequirement = \"REQ-A-001\"\nstage = \"unit\"\n"
             "category = \"waived\"\nreason = \"r\"\napproved_by = \"a\"\n");
  const RunResult r = run_zandrel({"check"}, "", repo.root());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "manifest_error: waivers[0] names unknown category 'waived' (expected "
            "not-applicable, verified-otherwise or deferred)\n");
}

}  // namespace
}  // namespace zandrel::testing
