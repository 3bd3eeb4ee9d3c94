// A trace report compared with a lock: suspect evidence of reworded
// requirements, unconfirmed evidence, and the policy on completeness.
#include "zandrel/lock_comparison.h"

#include <gtest/gtest.h>

#include "trace/trace_fixtures.h"
#include "zandrel/waivers.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// Checks what compare_with_lock reports when a requirement's wording, evidence or waiver has moved
// on from what the lock recorded. The fixture functions build a manifest, trace it and take a lock
// entry from the result, so that the three agree at first. A test then edits the manifest, adds
// findings or traces a new scan, compares again and reads the findings, the completeness of stages
// and the lists of ids. The edit has to come after the lock entry is made, or there would be no
// difference to find.
struct Fixture {
  Manifest manifest;
  TraceReport report;
  Lock lock;
};

// REQ-A-001 (should, impl and unit) with tags in src/a.c (impl, twice) and
// tests/a_test.c (unit), acknowledged as it stands, and REQ-B-002 with an
// impl tag, which the lock lacks.
Fixture acknowledged() {
  // The priority shows up again as the severity "should" of the suspect findings, while
  // unconfirmed evidence of the same requirement is reported as "could".
  Requirement a = requirement("REQ-A-001", {"impl", "unit"}, Priority::Should);
  a.title = "Users sign in with their email address";
  Requirement b = requirement("REQ-B-002", {"impl"});
  b.title = "Sessions expire";
  Fixture f{manifest_with({a, b}), {}, {}};
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-A-001", "src/a.c", 7), hit("impl", "REQ-A-001", "src/a.c", 3),
               hit("unit", "REQ-A-001", "tests/a_test.c", 10),
               hit("impl", "REQ-B-002", "src/b.c", 1)};
  f.report = build_trace(f.manifest, scan);
  // Index 0 is REQ-A-001 in the manifest and in the report alike. Only this requirement gets an
  // entry, which is why REQ-B-002 turns up in not_in_lock.
  f.lock.entries.push_back(lock_entry(f.manifest.requirements[0], f.report.requirements[0]));
  return f;
}

std::vector<std::string> describe(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& f : findings) {
    lines.push_back(f.code + " " + std::string(label(f.severity)) + " " +
                    f.requirement_id.value_or("-") + " " + f.stage.value_or("-") + " " +
                    f.path.value_or("-") + ":" + std::to_string(f.line.value_or(0)) + " " +
                    f.message);
  }
  return lines;
}

TEST(SuspectTest, SitesAreThePathAndStageOfEachTagOnce) {
  const Fixture f = acknowledged();
  EXPECT_EQ(f.lock.entries[0].sites,
            (std::vector<LockSite>{{"src/a.c", "impl"}, {"tests/a_test.c", "unit"}}));
  EXPECT_EQ(f.lock.entries[0].fingerprint, requirement_fingerprint(f.manifest.requirements[0]));
}

TEST(SuspectTest, AnUnchangedRequirementRaisesNothing) {
  Fixture f = acknowledged();
  const TraceReport before = f.report;
  const LockComparison compared = compare_with_lock(f.report, f.manifest, f.lock);
  EXPECT_TRUE(compared.report.findings.empty());
  for (size_t i = 0; i < before.requirements.size(); ++i) {
    EXPECT_EQ(compared.report.requirements[i].stages, before.requirements[i].stages);
  }
  EXPECT_TRUE(compared.report.lock_compared);
  EXPECT_TRUE(compared.reworded.empty());
  // A requirement the lock lacks is only listed here. It raises no finding, as the empty list
  // above shows.
  EXPECT_EQ(compared.not_in_lock, std::vector<std::string>{"REQ-B-002"});
}

// [unit->ZR-LOCK-002]
TEST(SuspectTest, RewordedRequirementsEvidenceIsSuspectAndItsStagesIncomplete) {
  Fixture f = acknowledged();
  // The fixture leaves the text empty, so this changes the requirement's fingerprint while the
  // lock entry keeps the old one. The report need not be traced again, since the new wording is
  // read from the manifest.
  f.manifest.requirements[0].text = "Only verified addresses may sign in.";
  const LockComparison compared = compare_with_lock(f.report, f.manifest, f.lock);
  EXPECT_EQ(compared.reworded, std::vector<std::string>{"REQ-A-001"});
  // One finding per site, not per tag: the two impl tags in src/a.c yield a single line.
  EXPECT_EQ(
      describe(compared.report.findings),
      (std::vector<std::string>{
          "suspect_evidence should REQ-A-001 impl src/a.c:3 Evidence at src/a.c (impl) was "
          "confirmed for an earlier wording of REQ-A-001; check that it still serves the new "
          "wording, then run 'zandrel ack REQ-A-001'",
          "suspect_evidence should REQ-A-001 unit tests/a_test.c:10 Evidence at tests/a_test.c "
          "(unit) was confirmed for an earlier wording of REQ-A-001; check that it still serves "
          "the new wording, then run 'zandrel ack REQ-A-001'"}));
  const RequirementTrace& entry = testing::entry_of(compared.report, "REQ-A-001");
  EXPECT_FALSE(entry.stages.at("impl").complete);
  EXPECT_FALSE(entry.stages.at("unit").complete);
  EXPECT_FALSE(entry.is_complete());
  // Only REQ-A-001 counts as incomplete. REQ-B-002 has no lock entry to differ from and keeps its
  // complete impl stage.
  EXPECT_EQ(compared.report.summary().incomplete_count, 1u);
  EXPECT_TRUE(testing::entry_of(compared.report, "REQ-B-002").is_complete());
}

TEST(SuspectTest, UnderTheWarnPolicyTheStagesStayComplete) {
  Fixture f = acknowledged();
  // Here the title changes instead of the text; a change to either one counts as a new wording.
  f.manifest.requirements[0].title = "Users sign in with a verified email address";
  f.manifest.suspect = SuspectPolicy::Warn;
  const LockComparison compared = compare_with_lock(f.report, f.manifest, f.lock);
  // The policy decides only about completeness, so the two suspect findings are raised as under
  // the other policy.
  EXPECT_EQ(compared.report.findings.size(), 2u);
  EXPECT_TRUE(testing::entry_of(compared.report, "REQ-A-001").is_complete());
  EXPECT_EQ(compared.report.summary().incomplete_count, 0u);
}

TEST(SuspectTest, EvidenceAddedSinceTheLockIsUnconfirmed) {
  Fixture f = acknowledged();
  ScanResult scan;
  // The lock still holds the two sites of the first scan. The unit tag in tests/more_test.c is a
  // new path, and the doc tag in src/a.c is new as well, because its path is known only together
  // with impl.
  scan.hits = {hit("impl", "REQ-A-001", "src/a.c", 3),
               hit("unit", "REQ-A-001", "tests/a_test.c", 10),
               hit("unit", "REQ-A-001", "tests/more_test.c", 4),
               hit("doc", "REQ-A-001", "src/a.c", 1), hit("impl", "REQ-B-002", "src/b.c", 1)};
  const TraceReport report = build_trace(f.manifest, scan);
  const LockComparison unchanged = compare_with_lock(report, f.manifest, f.lock);
  EXPECT_EQ(describe(unchanged.report.findings),
            (std::vector<std::string>{
                "unconfirmed_evidence could REQ-A-001 doc src/a.c:1 Evidence at src/a.c (doc) "
                "was added since REQ-A-001 was acknowledged; confirm it with 'zandrel ack "
                "REQ-A-001'",
                "unconfirmed_evidence could REQ-A-001 unit tests/more_test.c:4 Evidence at "
                "tests/more_test.c (unit) was added since REQ-A-001 was acknowledged; confirm it "
                "with 'zandrel ack REQ-A-001'"}));
  // As long as the wording stands, unconfirmed evidence leaves its stages complete.
  EXPECT_TRUE(testing::entry_of(unchanged.report, "REQ-A-001").is_complete());

  // Reworded as well: the old sites are suspect, the new ones unconfirmed,
  // and every stage holding one of them is incomplete.
  f.manifest.requirements[0].title = "Users sign in with a passkey";
  const LockComparison reworded = compare_with_lock(report, f.manifest, f.lock);
  std::vector<std::string> codes;
  for (const Finding& finding : reworded.report.findings) {
    codes.push_back(finding.code + " " + *finding.path + " " + *finding.stage);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"suspect_evidence src/a.c impl",
                                             "suspect_evidence tests/a_test.c unit",
                                             "unconfirmed_evidence src/a.c doc",
                                             "unconfirmed_evidence tests/more_test.c unit"}));
  // The doc stage is not required by REQ-A-001, yet it is marked incomplete too, because its one
  // site is unconfirmed under the new wording.
  EXPECT_FALSE(testing::entry_of(reworded.report, "REQ-A-001").stages.at("doc").complete);
}

TEST(SuspectTest, NewFindingsJoinTheOthersInFindingOrder) {
  Fixture f = acknowledged();
  f.manifest.requirements[0].title = "Reworded";
  // The two findings carry nothing but a code, one sorting before "suspect_evidence" and one after
  // it. The report is in finding order before the comparison, and new findings merely appended
  // would end up behind "undeclared_id".
  Finding undeclared;
  undeclared.code = "undeclared_id";
  Finding missing;
  missing.code = "missing_stage";
  f.report.findings.push_back(undeclared);
  f.report.findings.insert(f.report.findings.begin(), missing);
  const LockComparison compared = compare_with_lock(f.report, f.manifest, f.lock);
  std::vector<std::string> codes;
  for (const Finding& finding : compared.report.findings) codes.push_back(finding.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"missing_stage", "suspect_evidence",
                                             "suspect_evidence", "undeclared_id"}));
}

// REQ-C-003 (must, doc and unit) with a doc tag and its unit stage waived
// on line 40 of zandrel.toml, acknowledged as it stands.
Fixture waived_and_acknowledged() {
  Requirement c = requirement("REQ-C-003", {"doc", "unit"});
  c.title = "The motor current stays below 2 A";
  Fixture f{manifest_with({c}), {}, {}};
  f.manifest.waivers = {Waiver{"REQ-C-003",
                               {"unit"},
                               WaiverCategory::VerifiedOtherwise,
                               "Hardware limit",
                               "Q. Lead",
                               std::nullopt,
                               std::nullopt,
                               40}};
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-C-003", "docs/motor.md", 2)};
  // Waivers are applied before the lock entry is made, so the entry is taken from a report whose
  // unit stage is already waived. That stage has no tag and rests on the waiver alone.
  f.report = apply_waivers(build_trace(f.manifest, scan), f.manifest, CalendarDate{2027, 1, 1});
  f.lock.entries.push_back(lock_entry(f.manifest.requirements[0], f.report.requirements[0]));
  return f;
}

// [unit->ZR-WAIVER-001]
TEST(SuspectTest, WaiverOfARewordedRequirementIsStale) {
  struct Case {
    const char* name;
    bool reword;
    SuspectPolicy policy;
    WaiverStatus status;  // of the unit stage afterwards
    bool complete;        // the requirement
    size_t stale;         // waiver_stale findings
    size_t missing;       // missing_stage findings
  };
  // Under the Incomplete policy a new wording makes the waiver stale, the unit stage loses its
  // only cover, and missing_stage comes back beside waiver_stale. Under Warn the waiver stays
  // active and the requirement complete, and only waiver_stale tells of the change.
  const Case cases[] = {
      {"unchanged", false, SuspectPolicy::Incomplete, WaiverStatus::Active, true, 0, 0},
      {"reworded", true, SuspectPolicy::Incomplete, WaiverStatus::Stale, false, 1, 1},
      {"reworded, warn", true, SuspectPolicy::Warn, WaiverStatus::Active, true, 1, 0},
  };
  for (const Case& c : cases) {
    Fixture f = waived_and_acknowledged();
    if (c.reword) f.manifest.requirements[0].text = "Measured at the supply, not the driver.";
    f.manifest.suspect = c.policy;
    const LockComparison compared = compare_with_lock(f.report, f.manifest, f.lock);
    const RequirementTrace& entry = testing::entry_of(compared.report, "REQ-C-003");
    EXPECT_EQ(entry.stages.at("unit").waiver, c.status) << c.name;
    EXPECT_EQ(compared.report.waivers.at(0).status, c.status) << c.name;
    EXPECT_EQ(entry.is_complete(), c.complete) << c.name;
    std::vector<std::string> stale;
    std::vector<std::string> missing;
    // The findings are picked by code rather than counted as a whole, because the doc tag of a
    // reworded requirement raises a suspect_evidence of its own.
    for (const std::string& line : describe(compared.report.findings)) {
      if (line.starts_with("waiver_stale")) stale.push_back(line);
      if (line.starts_with("missing_stage")) missing.push_back(line);
    }
    // This has to stop the test on a wrong count, since missing[0] is read next and must exist.
    ASSERT_EQ(missing.size(), c.missing) << c.name;
    if (c.missing != 0) {
      EXPECT_EQ(missing[0],
                "missing_stage must REQ-C-003 unit -:0 Requirement is missing unit test evidence")
          << c.name;
    }
    ASSERT_EQ(stale.size(), c.stale) << c.name;
    if (c.stale != 0) {
      EXPECT_EQ(stale[0],
                "waiver_stale must REQ-C-003 unit zandrel.toml:40 Waiver was approved for an "
                "earlier wording of REQ-C-003; have it approved again for the new wording, then "
                "run 'zandrel ack REQ-C-003'")
          << c.name;
    }
  }
}

}  // namespace
}  // namespace zandrel
