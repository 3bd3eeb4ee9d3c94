// The trace builder: evidence filing, completeness, the findings it raises
// and the orders of the report.
#include <gtest/gtest.h>

#include <algorithm>

#include "trace/trace_fixtures.h"
#include "zandrel/trace.h"

namespace zandrel {
namespace {

using testing::entry_of;
using testing::external;
using testing::file;
using testing::hit;
using testing::manifest_with;
using testing::requirement;

// Builds small manifests and scan results in memory, runs build_trace on them and compares the
// report's entries, evidence lists and findings with literal values. Each test follows the same
// path: a manifest fixes the requirements, custom stages and sign-offs, a ScanResult supplies tag
// hits and errors, and the report is read back through this lookup or directly. No state is shared
// between tests, so they can run in any order. The last test works on check_trace_limits instead,
// which judges a manifest by its size before a report is built.
std::vector<Evidence> evidence_of(const RequirementTrace& entry, const std::string& stage) {
  const auto it = entry.stages.find(stage);
  if (it == entry.stages.end()) {
    // ADD_FAILURE marks the test failed but lets it go on, so a stage absent from the map is
    // reported by name even where the caller expects an empty list. Without it, "no such stage"
    // and "stage without evidence" would look the same.
    ADD_FAILURE() << entry.id << " has no stage " << stage;
    return {};
  }
  return it->second.evidence;
}

TEST(BuildTraceTest, AllRequiredStagesTaggedGivesCompleteEntryAndNoFindings) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl"})});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "x.md", 1), hit("impl", "REQ-A-001", "x.rs", 4)};

  const TraceReport report = build_trace(m, scan);

  // ASSERT rather than EXPECT, because the next line indexes element 0 and must not run on an
  // empty vector.
  ASSERT_EQ(report.requirements.size(), 1u);
  const RequirementTrace& entry = report.requirements[0];
  EXPECT_EQ(entry.id, "REQ-A-001");
  EXPECT_TRUE(entry.is_complete());
  EXPECT_EQ(evidence_of(entry, "doc"), (std::vector<Evidence>{file("x.md", 1)}));
  EXPECT_EQ(evidence_of(entry, "impl"), (std::vector<Evidence>{file("x.rs", 4)}));
  EXPECT_TRUE(report.findings.empty());
  // The stage list holds the four built-in stages in this fixed order even though the requirement
  // asks for only two of them.
  EXPECT_EQ(report.all_stages, (std::vector<std::string>{"doc", "impl", "unit", "int"}));
}

// [unit->ZR-TRACE-MISSING-001]
TEST(BuildTraceTest, MissingRequiredStageRaisesOneFindingWithAllFields) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl"})});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "x.md", 1)};

  const TraceReport report = build_trace(m, scan);

  // Fields left unset here are part of the check: a missing stage has no source location, so path
  // and line must stay empty for the whole-struct comparison to hold.
  Finding expected;
  expected.code = "missing_stage";
  expected.severity = Priority::Must;
  expected.requirement_id = "REQ-A-001";
  expected.stage = "impl";
  expected.message = "Requirement is missing implementation evidence";
  EXPECT_EQ(report.findings, std::vector<Finding>{expected});
  EXPECT_EQ(report.summary(), (TraceSummary{1, 0, 1, 1}));
}

TEST(BuildTraceTest, EveryStageIsPresentAndUnrequiredStagesRaiseNothing) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc"})});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "x.md", 1), hit("unit", "REQ-A-001", "t.rs", 2)};

  const TraceReport report = build_trace(m, scan);

  const RequirementTrace& entry = report.requirements.at(0);
  // The map has an entry for each built-in stage, not just for the required "doc", which is why
  // the at() calls below cannot throw.
  ASSERT_EQ(entry.stages.size(), 4u);
  EXPECT_TRUE(entry.stages.at("doc").complete);
  // An unrequired stage without evidence is still marked incomplete, yet it raises no finding.
  // Completeness of a stage follows its evidence; findings follow the required list.
  EXPECT_FALSE(entry.stages.at("impl").complete);
  EXPECT_FALSE(entry.stages.at("int").complete);
  EXPECT_TRUE(entry.stages.at("unit").complete);  // evidence without being required
  EXPECT_TRUE(report.findings.empty());
}

// [unit->ZR-TRACE-MISSING-001]
TEST(BuildTraceTest, MissingStageSeverityIsTheRequirementsPriority) {
  // Two different priorities, neither of them the Must seen in the missing-stage test above, show
  // that the severity is copied from each requirement and is not a constant.
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc"}, Priority::Could),
                                    requirement("REQ-B-001", {"doc"}, Priority::Should)});
  const TraceReport report = build_trace(m, ScanResult{});
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].severity, Priority::Could);
  EXPECT_EQ(report.findings[1].severity, Priority::Should);
}

// [unit->ZR-TAG-001]
// [unit->ZR-TRACE-UNDECLARED-001]
TEST(BuildTraceTest, ScanRecordsBecomeFindings) {
  // The requirement has no required stages, so no missing_stage finding can mix with the three
  // that come from the scan.
  const Manifest m = manifest_with({requirement("REQ-A-001", {})});
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-Z-999", "ghost.rs", 7)};
  scan.parse_errors = {TagParseError{"bad.rs", 12}};
  scan.scan_errors = {ScanError{"locked.rs", "permission denied"}};

  const TraceReport report = build_trace(m, scan);

  Finding parse;
  parse.code = "parse_error";
  parse.path = "bad.rs";
  parse.line = 12;
  parse.message = "Tag-shaped token does not match [stage->REQ-ID]";
  // A scan error concerns a whole file, so it has a path but no line, and its message is the
  // scanner's own text passed through unchanged. Severity is not set on any of these three, so
  // each must carry the default of Finding.
  Finding scan_error;
  scan_error.code = "scan_error";
  scan_error.path = "locked.rs";
  scan_error.message = "permission denied";
  Finding undeclared;
  undeclared.code = "undeclared_id";
  undeclared.requirement_id = "REQ-Z-999";
  undeclared.path = "ghost.rs";
  undeclared.line = 7;
  undeclared.message = "Tag references an ID not declared in the manifest";
  // The expected order is by code: parse_error, scan_error, undeclared_id.
  EXPECT_EQ(report.findings, (std::vector<Finding>{parse, scan_error, undeclared}));

  // The undeclared tag is evidence for nobody.
  for (const auto& [name, stage] : report.requirements.at(0).stages) {
    EXPECT_TRUE(stage.evidence.empty()) << name;
  }
}

// [unit->ZR-SIGNOFF-001]
TEST(BuildTraceTest, SignoffCoversCustomStage) {
  // The scan passed below is empty, so the sign-off alone has to supply the evidence that makes
  // the required stage complete.
  const Manifest m = manifest_with({requirement("REQ-A-001", {"qc"})}, {"qc"},
                                   {Signoff{"REQ-A-001", "qc", "https://qa.example/run/1"}});
  const TraceReport report = build_trace(m, ScanResult{});

  const RequirementTrace& entry = report.requirements.at(0);
  EXPECT_EQ(evidence_of(entry, "qc"),
            (std::vector<Evidence>{external("https://qa.example/run/1")}));
  EXPECT_TRUE(entry.stages.at("qc").complete);
  EXPECT_TRUE(report.findings.empty());
  // Custom stages are appended after the built-in ones.
  EXPECT_EQ(report.all_stages, (std::vector<std::string>{"doc", "impl", "unit", "int", "qc"}));
}

// [unit->ZR-MANIFEST-STAGES-001]
TEST(BuildTraceTest, CustomStageTaggedLikeBuiltIns) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "qc"})}, {"qc"});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "x.md", 1), hit("qc", "REQ-A-001", "qc.md", 3)};
  const TraceReport report = build_trace(m, scan);
  EXPECT_EQ(evidence_of(report.requirements.at(0), "qc"),
            (std::vector<Evidence>{file("qc.md", 3)}));
  EXPECT_TRUE(report.findings.empty());
}

TEST(BuildTraceTest, TagAndSignoffOnOneStageListFileFirst) {
  // The sign-off reaches the builder through the manifest and the tag through the scan. Both end
  // up in one evidence list, with file evidence ahead of external evidence.
  const Manifest m = manifest_with({requirement("REQ-A-001", {"int"})}, {},
                                   {Signoff{"REQ-A-001", "int", "https://ci.example/1"}});
  ScanResult scan;
  scan.hits = {hit("int", "REQ-A-001", "tests/x.rs", 5)};
  const TraceReport report = build_trace(m, scan);
  EXPECT_EQ(evidence_of(report.requirements.at(0), "int"),
            (std::vector<Evidence>{file("tests/x.rs", 5), external("https://ci.example/1")}));
}

TEST(BuildTraceTest, RepeatedTagsAndSignoffsAreKeptOnce) {
  const Manifest m = manifest_with(
      {requirement("REQ-A-001", {"doc"})}, {},
      {Signoff{"REQ-A-001", "doc", "https://d/1"}, Signoff{"REQ-A-001", "doc", "https://d/1"}});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "x.md", 1), hit("doc", "REQ-A-001", "x.md", 2),
               hit("doc", "REQ-A-001", "x.md", 1)};
  const TraceReport report = build_trace(m, scan);
  EXPECT_EQ(evidence_of(report.requirements.at(0), "doc"),
            (std::vector<Evidence>{file("x.md", 1), file("x.md", 2), external("https://d/1")}));
}

TEST(BuildTraceTest, EvidenceIsSortedWhateverTheScanOrder) {
  const Manifest m = manifest_with(
      {requirement("REQ-A-001", {"impl"})}, {},
      {Signoff{"REQ-A-001", "impl", "https://b"}, Signoff{"REQ-A-001", "impl", "https://a"}});
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-A-001", "b.rs", 1), hit("impl", "REQ-A-001", "a.rs", 10),
               hit("impl", "REQ-A-001", "a.rs", 2)};
  // Files are ordered by path and then by line as a number, so a.rs:2 comes before a.rs:10, which
  // a text comparison would reverse. The external links follow, sorted among themselves although
  // the manifest lists b before a.
  const std::vector<Evidence> expected = {file("a.rs", 2), file("a.rs", 10), file("b.rs", 1),
                                          external("https://a"), external("https://b")};
  EXPECT_EQ(evidence_of(build_trace(m, scan).requirements.at(0), "impl"), expected);

  // The same hits in the opposite order must give the same list, which shows that the order comes
  // from sorting and not from arrival.
  std::reverse(scan.hits.begin(), scan.hits.end());
  EXPECT_EQ(evidence_of(build_trace(m, scan).requirements.at(0), "impl"), expected);
}

// Taking the scan moves the hits' paths into the report: the report must
// be the one a copied scan gives, with repeats, undeclared ids (whose paths
// the findings need), unknown stages, and paths short and long.
TEST(BuildTraceTest, TakingTheScanGivesTheSameReport) {
  const Manifest m =
      manifest_with({requirement("REQ-A-001", {"doc", "impl"}), requirement("REQ-B-002", {"unit"})},
                    {}, {Signoff{"REQ-B-002", "unit", "https://u/1"}});
  // Long enough to outgrow the inline buffer that common std::string implementations use, so a
  // move hands over heap storage, while short paths such as "a.md" are copied in place. A path
  // read after being moved from would show up differently in the two cases.
  const std::string long_path = "src/a/rather/long/directory/name/for/the/heap/lib.rs";
  ScanResult scan;
  // Each hit has a part to play: the first and third are the same, REQ-Z-404 is not in the
  // manifest, and "smoke" is not a stage of this manifest. The long path appears in several hits,
  // so taking it from one must leave the others whole.
  scan.hits = {hit("impl", "REQ-A-001", long_path, 3),  hit("doc", "REQ-A-001", "a.md", 1),
               hit("impl", "REQ-A-001", long_path, 3),  hit("impl", "REQ-Z-404", long_path, 9),
               hit("smoke", "REQ-A-001", long_path, 4), hit("unit", "REQ-B-002", "t.rs", 2),
               hit("impl", "REQ-A-001", "b.rs", 1)};
  scan.parse_errors = {TagParseError{long_path, 5}};
  const TraceReport copied = build_trace(m, scan);
  // The builder gets its own copy to consume, after the reference report has already been built
  // from the untouched scan.
  ScanResult taken = scan;
  const TraceReport moved = build_trace(m, std::move(taken));
  EXPECT_EQ(moved.requirements.size(), copied.requirements.size());
  for (size_t i = 0; i < copied.requirements.size(); ++i) {
    EXPECT_EQ(moved.requirements[i].id, copied.requirements[i].id);
    EXPECT_EQ(moved.requirements[i].stages, copied.requirements[i].stages);
  }
  EXPECT_EQ(moved.findings, copied.findings);
  EXPECT_EQ(evidence_of(moved.requirements.at(0), "impl"),
            (std::vector<Evidence>{file("b.rs", 1), file(long_path, 3)}));
  // back() is the undeclared id because undeclared_id sorts after parse_error, and both
  // requirements have their evidence, so no other findings exist.
  EXPECT_EQ(moved.findings.back().path, long_path);  // the undeclared id keeps its path
}

TEST(BuildTraceTest, EntriesAreSortedById) {
  const Manifest m = manifest_with(
      {requirement("REQ-B-001", {}), requirement("REQ-A-001", {}), requirement("REQ-AB-001", {})});
  const TraceReport report = build_trace(m, ScanResult{});
  std::vector<std::string> ids;
  for (const RequirementTrace& entry : report.requirements) ids.push_back(entry.id);
  // Ids compare character by character: REQ-A-001 precedes REQ-AB-001 because '-' sorts before
  // 'B'.
  EXPECT_EQ(ids, (std::vector<std::string>{"REQ-A-001", "REQ-AB-001", "REQ-B-001"}));
}

TEST(BuildTraceTest, EntriesCopyTheManifestFields) {
  Requirement r = requirement("REQ-A-001", {"unit", "doc"});
  r.title = "Alpha";
  r.req_type = "FR";
  Requirement bare = requirement("REQ-B-001", {});
  const TraceReport report = build_trace(manifest_with({r, bare}), ScanResult{});

  const RequirementTrace& a = entry_of(report, "REQ-A-001");
  EXPECT_EQ(a.title, "Alpha");
  EXPECT_EQ(a.req_type, "FR");
  // The required stages keep the order the manifest gave them, unit before doc, and are not
  // rearranged into the built-in stage order.
  EXPECT_EQ(a.required_stages, (std::vector<std::string>{"unit", "doc"}));
  const RequirementTrace& b = entry_of(report, "REQ-B-001");
  // Absent optional fields stay nullopt and do not turn into empty strings.
  EXPECT_EQ(b.title, std::nullopt);
  EXPECT_EQ(b.req_type, std::nullopt);
  EXPECT_TRUE(b.required_stages.empty());
}

TEST(BuildTraceTest, FindingsComeInFindingOrder) {
  // Both the requirements and the stages of REQ-B-001 are given out of order, so the expected list
  // cannot come about by copying the manifest.
  const Manifest m =
      manifest_with({requirement("REQ-B-001", {"int", "impl"}), requirement("REQ-A-001", {"doc"})});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-Z-002", "b.rs", 1), hit("doc", "REQ-Z-001", "z.rs", 9)};
  scan.parse_errors = {TagParseError{"b.rs", 10}, TagParseError{"b.rs", 2},
                       TagParseError{"a.rs", 5}};
  scan.scan_errors = {ScanError{"locked", "denied"}};

  const TraceReport report = build_trace(m, scan);

  std::vector<std::string> keys;
  for (const Finding& f : report.findings) {
    // Flattens the fields to one string per finding, with "-" for an empty optional, so a wrong
    // order shows up as a readable difference.
    keys.push_back(f.code + " " + f.requirement_id.value_or("-") + " " + f.path.value_or("-") +
                   ":" + (f.line ? std::to_string(*f.line) : "-") + " " + f.stage.value_or("-"));
  }
  // Code decides first, then requirement id, then path, then line. REQ-Z-001 in z.rs precedes
  // REQ-Z-002 in b.rs, so the id outranks the path, and b.rs:2 precedes b.rs:10, so lines compare
  // as numbers.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "missing_stage REQ-A-001 -:- doc",
                      "missing_stage REQ-B-001 -:- impl",
                      "missing_stage REQ-B-001 -:- int",
                      "parse_error - a.rs:5 -",
                      "parse_error - b.rs:2 -",
                      "parse_error - b.rs:10 -",
                      "scan_error - locked:- -",
                      "undeclared_id REQ-Z-001 z.rs:9 -",
                      "undeclared_id REQ-Z-002 b.rs:1 -",
                  }));
}

TEST(BuildTraceTest, FindingsEqualOnEveryKeyKeepScanOrder) {
  const Manifest m = manifest_with({});
  ScanResult scan;
  // "c" moves to the front by path, while the two errors for "d" tie. They must stay as scanned,
  // "second" before "first", so the sort has to be stable and must not use the message as a key.
  scan.scan_errors = {ScanError{"d", "second"}, ScanError{"d", "first"}, ScanError{"c", "third"}};
  const TraceReport report = build_trace(m, scan);
  ASSERT_EQ(report.findings.size(), 3u);
  EXPECT_EQ(report.findings[0].message, "third");
  EXPECT_EQ(report.findings[1].message, "second");
  EXPECT_EQ(report.findings[2].message, "first");
}

TEST(BuildTraceTest, MissingStageMessages) {
  // The four built-in stages have wording of their own; any other name is put into the template as
  // it stands. "Doc" takes the template because the match is case-sensitive.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"doc", "Requirement is missing documentation evidence"},
      {"impl", "Requirement is missing implementation evidence"},
      {"unit", "Requirement is missing unit test evidence"},
      {"int", "Requirement is missing integration test evidence"},
      {"qc", "Requirement is missing qc evidence"},
      {"Doc", "Requirement is missing Doc evidence"},
  };
  for (const auto& [stage, message] : cases) {
    EXPECT_EQ(missing_stage_message(stage), message) << stage;
  }
}

TEST(BuildTraceTest, RequiredCustomStageWithoutEvidenceUsesTheTemplate) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"qc"})}, {"qc"});
  const TraceReport report = build_trace(m, ScanResult{});
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].stage, "qc");
  EXPECT_EQ(report.findings[0].message, "Requirement is missing qc evidence");
}

TEST(BuildTraceTest, EmptyManifestAndScanGiveEmptyReport) {
  const TraceReport report = build_trace(manifest_with({}), ScanResult{});
  EXPECT_TRUE(report.requirements.empty());
  EXPECT_TRUE(report.findings.empty());
  // An empty manifest is valid input and gives zero in each summary field.
  EXPECT_EQ(report.summary(), (TraceSummary{0, 0, 0, 0}));
}

TEST(BuildTraceDeathTest, SignoffForUndeclaredRequirementIsABrokenInvariant) {
  const Manifest m =
      manifest_with({requirement("REQ-A-001", {})}, {}, {Signoff{"REQ-Z-999", "doc", "https://x"}});
  // EXPECT_DEATH runs the call in a child process and matches the text against its stderr. A
  // sign-off for an undeclared requirement stops the program instead of becoming a finding, so
  // callers must pass a manifest in which each sign-off names a declared requirement.
  EXPECT_DEATH(build_trace(m, ScanResult{}), "a sign-off names an undeclared requirement");
}

// --- Regression ---------------------------------------------------------

// Entries are laid out in id order while the manifest is in file order: the
// evidence and the findings of each requirement must land on its own entry.
TEST(BuildTraceRegressionTest, EvidenceLandsOnItsOwnEntryWhenManifestIsUnsorted) {
  // File order C, A, B against id order A, B, C puts each requirement at a different index in the
  // two sequences, so mixing up the indexes would misplace each of them.
  const Manifest m =
      manifest_with({requirement("REQ-C-001", {"doc"}), requirement("REQ-A-001", {"impl"}),
                     requirement("REQ-B-001", {"unit"})});
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-A-001", "a.rs", 1), hit("doc", "REQ-C-001", "c.md", 3)};
  const TraceReport report = build_trace(m, scan);

  EXPECT_EQ(evidence_of(entry_of(report, "REQ-A-001"), "impl"),
            (std::vector<Evidence>{file("a.rs", 1)}));
  EXPECT_EQ(evidence_of(entry_of(report, "REQ-C-001"), "doc"),
            (std::vector<Evidence>{file("c.md", 3)}));
  EXPECT_TRUE(evidence_of(entry_of(report, "REQ-B-001"), "unit").empty());
  // REQ-B-001 is the only one without a hit. A finding on either other entry would mean that its
  // evidence had been filed elsewhere.
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].requirement_id, "REQ-B-001");
  EXPECT_EQ(report.findings[0].stage, "unit");
}

// A hit for a stage outside the stage list has nowhere to go: it is dropped,
// not filed under a neighbouring stage, and it raises nothing.
TEST(BuildTraceRegressionTest, HitForUnknownStageIsDropped) {
  // "qc" is not declared as a custom stage here, unlike in the tests above that use it, so the hit
  // names a known requirement but an unknown stage.
  const Manifest m = manifest_with({requirement("REQ-A-001", {})});
  ScanResult scan;
  scan.hits = {hit("qc", "REQ-A-001", "x.md", 1)};
  const TraceReport report = build_trace(m, scan);
  EXPECT_FALSE(report.requirements.at(0).stages.contains("qc"));
  for (const auto& [name, stage] : report.requirements.at(0).stages) {
    EXPECT_TRUE(stage.evidence.empty()) << name;
  }
  EXPECT_TRUE(report.findings.empty());
}

// A required stage that has no entry in the report counts as not covered;
// the lookup must not invent an entry for it.
TEST(BuildTraceRegressionTest, RequiredStageOutsideStageListIsMissing) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"qc"})});
  const TraceReport report = build_trace(m, ScanResult{});
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].message, "Requirement is missing qc evidence");
  EXPECT_FALSE(report.requirements.at(0).is_complete());
}

// A manifest of 66,000 custom stages and 66,000 requirements (3.4 MB) asked
// for more requirement stages than the builder can number, and stopped the
// program on an internal invariant. The limit is now checked up front.
TEST(BuildTraceRegressionTest, TraceLimitsAreCheckedBeforeBuilding) {
  // `custom` custom stages besides the four built-in ones, and `requirements`
  // bare requirements.
  const auto manifest_of = [](size_t custom, size_t requirements) {
    Manifest m;
    for (size_t i = 0; i < custom; ++i) m.custom_stages.push_back({"s" + std::to_string(i), {}});
    m.requirements.resize(requirements);
    return m;
  };
  struct Case {
    std::string_view name;
    size_t custom;
    size_t requirements;
  };
  // What counts is the product of all stages and requirements: (4 + 4092) x 4096 = 16,777,216 is
  // still accepted. A large count on one side alone passes too: 66,004 x 0 = 0 and 4 x 100,000 =
  // 400,000.
  const Case fits[] = {
      {"empty", 0, 0},
      {"4,096 stages x 4,096 requirements, the limit exactly", 4092, 4096},
      {"many stages, no requirement", 66000, 0},
      {"many requirements over the built-in stages", 0, 100000},
  };
  for (const Case& c : fits) {
    const std::optional<TraceLimitError> error =
        check_trace_limits(manifest_of(c.custom, c.requirements));
    // The streamed operands are evaluated only when the expectation fails, which means error holds
    // a value, so the dereference does not touch an empty optional.
    EXPECT_FALSE(error.has_value()) << c.name << ": " << error->message;
  }
  // 4,096 x 4,097 = 16,781,312 is the smallest step past the limit with these stages. 66,004 x
  // 66,000 = 4,356,264,000 is also more than 32 bits can hold, so a product computed in 32 bits
  // would wrap and report a wrong number.
  const Case too_large[] = {
      {"one requirement past the limit", 4092, 4097},
      {"66,000 x 66,000", 66000, 66000},
  };
  // Matched to too_large by index, so a case added there needs its message at the same position
  // here. The stage figure includes the four built-in stages: 4092 gives 4096.
  const std::string messages[] = {
      "manifest_error: too large to trace: 4097 requirements over 4096 stages make 16781312 "
      "requirement stages, more than the 16777216 a report can hold",
      "manifest_error: too large to trace: 66000 requirements over 66004 stages make 4356264000 "
      "requirement stages, more than the 16777216 a report can hold",
  };
  for (size_t i = 0; i < std::size(too_large); ++i) {
    const Case& c = too_large[i];
    const std::optional<TraceLimitError> error =
        check_trace_limits(manifest_of(c.custom, c.requirements));
    // Ends the test when there is no error, because the next line dereferences it.
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->message, messages[i]) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
