// Waivers applied to a report: a waived required stage counts as complete
// but is reported as waived; past its expiry it is missing again, with a
// finding; on a stage that has evidence, or is not required, it is not
// needed. A manifest without waivers leaves the report as it was.
#include "zandrel/waivers.h"

#include <gtest/gtest.h>

#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::entry_of;
using testing::hit;
using testing::manifest_with;
using testing::requirement;

// Category, reason and approver are the same for every test, so only the id, stages, expiry and
// line vary. An empty `expires` means the waiver has no end date. `line` is the manifest line that
// findings about this waiver carry, with 0 for an unknown line.
Waiver waiver(std::string id, std::vector<std::string> stages, std::optional<CalendarDate> expires,
              uint64_t line) {
  return Waiver{std::move(id),
                std::move(stages),
                WaiverCategory::NotApplicable,
                "Hardware limit",
                "Q. Lead",
                std::nullopt,
                expires,
                line};
}

// Dereferences the parse result unchecked, so pass only well-formed dates.
CalendarDate day(std::string_view text) { return *parse_calendar_date(text); }

// REQ-A-001 (must) lacks its unit stage; REQ-B-002 (should) has every stage
// it requires; each has a waiver.
Manifest waived_manifest() {
  Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl", "unit"}),
                              requirement("REQ-B-002", {"impl", "unit"}, Priority::Should)});
  // Deliberately out of order: REQ-B-002 comes before REQ-A-001, and "unit" before "int". The
  // tests expect A:unit, B:int, B:unit, so a report that merely kept manifest order would fail
  // them.
  m.waivers = {waiver("REQ-B-002", {"unit", "int"}, std::nullopt, 30),
               waiver("REQ-A-001", {"unit"}, day("2027-03-31"), 20)};
  return m;
}

ScanResult waived_scan() {
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "README.md", 1), hit("impl", "REQ-A-001", "a.cc", 2),
               hit("impl", "REQ-B-002", "b.cc", 3), hit("unit", "REQ-B-002", "b_test.cc", 4)};
  return scan;
}

// Builds a complete expected finding, because the tests compare whole findings and a difference in
// any compared field fails them. Findings about waivers point at the manifest, hence the fixed
// path.
Finding waiver_finding(std::string code, Priority severity, std::string id, std::string stage,
                       uint64_t line, std::string message) {
  Finding f;
  f.code = std::move(code);
  f.severity = severity;
  f.requirement_id = std::move(id);
  f.stage = std::move(stage);
  f.path = "zandrel.toml";
  f.line = line;
  f.message = std::move(message);
  return f;
}

// Keeps the order of the report's waivers, so comparing the result checks their order as well as
// their status.
std::vector<std::pair<std::string, WaiverStatus>> register_of(const TraceReport& report) {
  std::vector<std::pair<std::string, WaiverStatus>> entries;
  for (const StageWaiver& w : report.waivers)
    entries.emplace_back(w.requirement_id + ":" + w.stage, w.status);
  return entries;
}

const Finding UNNEEDED_INT = waiver_finding("waiver_unneeded", Priority::Could, "REQ-B-002", "int",
                                            30, "Waiver is not needed: the stage is not required");
const Finding UNNEEDED_UNIT =
    waiver_finding("waiver_unneeded", Priority::Could, "REQ-B-002", "unit", 30,
                   "Waiver is not needed: the stage has evidence of its own");

// [unit->ZR-WAIVER-001]
TEST(ApplyWaivers, WaivedStageCountsAsCompleteButIsNotCovered) {
  const Manifest manifest = waived_manifest();
  // The expiry day itself is still within the waiver.
  const TraceReport report =
      apply_waivers(build_trace(manifest, waived_scan()), manifest, day("2027-03-31"));
  const StageTrace& unit = entry_of(report, "REQ-A-001").stages.at("unit");
  EXPECT_TRUE(unit.complete);
  // A complete stage may therefore have no evidence; only the `waiver` field tells it from a
  // covered one.
  EXPECT_TRUE(unit.evidence.empty());
  EXPECT_EQ(unit.waiver, WaiverStatus::Active);
  EXPECT_TRUE(entry_of(report, "REQ-A-001").is_complete());
  EXPECT_EQ(register_of(report), (std::vector<std::pair<std::string, WaiverStatus>>{
                                     {"REQ-A-001:unit", WaiverStatus::Active},
                                     {"REQ-B-002:int", WaiverStatus::Unneeded},
                                     {"REQ-B-002:unit", WaiverStatus::Unneeded}}));
  // Comparing the full list also proves that no missing_stage finding remains for REQ-A-001 and
  // that an active waiver adds none of its own.
  EXPECT_EQ(report.findings, (std::vector<Finding>{UNNEEDED_INT, UNNEEDED_UNIT}));
  const TraceSummary summary = report.summary();
  // REQ-A-001 is complete through its waiver and REQ-B-002 through its evidence. Only the first
  // counts as waived, since unneeded waivers are left out of that count.
  EXPECT_EQ(summary.complete_count, 2u);
  EXPECT_EQ(summary.waived_count, 1u);
  EXPECT_EQ(entry_of(report, "REQ-B-002").stages.at("unit").waiver, WaiverStatus::Unneeded);
  EXPECT_TRUE(entry_of(report, "REQ-B-002").stages.at("unit").complete);
  // A waiver on a stage that is not required does not make that stage complete.
  EXPECT_FALSE(entry_of(report, "REQ-B-002").stages.at("int").complete);
  ASSERT_NE(report.waiver_of("REQ-A-001", "unit"), nullptr);
  EXPECT_EQ(report.waiver_of("REQ-A-001", "unit")->reason, "Hardware limit");
  EXPECT_EQ(report.waiver_of("REQ-A-001", "doc"), nullptr);
}

// [unit->ZR-WAIVER-001]
TEST(ApplyWaivers, ExpiredWaiverLeavesTheStageMissingWithAFinding) {
  const Manifest manifest = waived_manifest();
  // One day past the expiry, with the same manifest and scan as the test above, so the date alone
  // changes the outcome.
  const TraceReport report =
      apply_waivers(build_trace(manifest, waived_scan()), manifest, day("2027-04-01"));
  const StageTrace& unit = entry_of(report, "REQ-A-001").stages.at("unit");
  EXPECT_FALSE(unit.complete);
  EXPECT_EQ(unit.waiver, WaiverStatus::Expired);
  // Filled by hand because `waiver_finding` would set the manifest path and a line; severity, path
  // and line keep their defaults here.
  Finding missing;
  missing.code = "missing_stage";
  missing.requirement_id = "REQ-A-001";
  missing.stage = "unit";
  missing.message = "Requirement is missing unit test evidence";
  EXPECT_EQ(report.findings,
            (std::vector<Finding>{
                missing,
                waiver_finding("waiver_expired", Priority::Must, "REQ-A-001", "unit", 20,
                               "Waiver expired on 2027-03-31: the stage counts "
                               "as missing again"),
                UNNEEDED_INT, UNNEEDED_UNIT}));
  // Only REQ-B-002 is still complete, and an expired waiver does not count as waived.
  EXPECT_EQ(report.summary().complete_count, 1u);
  EXPECT_EQ(report.summary().waived_count, 0u);
}

TEST(ApplyWaivers, ExpirySeverityIsTheRequirementsPriority) {
  Manifest manifest = manifest_with({requirement("REQ-C-003", {"impl"}, Priority::Could)});
  manifest.waivers = {waiver("REQ-C-003", {"impl"}, day("2020-01-01"), 0)};
  const TraceReport report = apply_waivers(build_trace(manifest, {}), manifest, day("2026-12-14"));
  // The missing-stage finding comes first, as in the test above, so the expiry finding is at index
  // 1.
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[1].code, "waiver_expired");
  EXPECT_EQ(report.findings[1].severity, Priority::Could);
  EXPECT_FALSE(report.findings[1].line.has_value()) << "no line known, none given";
}

// Bound tests are evidence of the stage's own, even when no tag names it.
TEST(ApplyWaivers, StageWithAVerdictNeedsNoWaiver) {
  Manifest manifest = manifest_with({requirement("REQ-A-001", {"unit"})});
  manifest.waivers = {waiver("REQ-A-001", {"unit"}, std::nullopt, 5)};
  TraceReport traced = build_trace(manifest, {});
  traced.requirements[0].stages.at("unit").verdict = Verdict::Failed;
  // Drops what `build_trace` reported, so that the single finding expected below can only come
  // from `apply_waivers`.
  traced.findings.clear();
  const TraceReport report = apply_waivers(std::move(traced), manifest, day("2026-12-14"));
  // The waiver has no expiry, yet it does not hide the failed verdict: the stage stays incomplete.
  EXPECT_FALSE(report.requirements[0].stages.at("unit").complete);
  EXPECT_EQ(report.waivers.at(0).status, WaiverStatus::Unneeded);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].code, "waiver_unneeded");
}

TEST(ApplyWaivers, ManifestWithoutWaiversLeavesTheReportAsItWas) {
  Manifest manifest = waived_manifest();
  manifest.waivers.clear();
  const TraceReport before = build_trace(manifest, waived_scan());
  // On this date the REQ-A-001 waiver would have expired, so the date must have no effect once the
  // waivers are cleared.
  const TraceReport after = apply_waivers(before, manifest, day("2027-04-01"));
  EXPECT_TRUE(after.waivers.empty());
  EXPECT_EQ(after.findings, before.findings);
  EXPECT_EQ(after.summary(), before.summary());
  // Must hold before the loop, which indexes both lists with the same `i`.
  ASSERT_EQ(after.requirements.size(), before.requirements.size());
  for (size_t i = 0; i < after.requirements.size(); ++i) {
    EXPECT_EQ(after.requirements[i].stages, before.requirements[i].stages);
  }
}

}  // namespace
}  // namespace zandrel
