// The report records on their own: evidence equality and order,
// completeness, the summary and the order of findings.
#include <gtest/gtest.h>

#include <algorithm>

#include "trace/trace.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::external;
using testing::file;

TEST(EvidenceTest, EqualityComparesAlternativeAndEveryField) {
  struct Case {
    Evidence a;
    Evidence b;
    bool equal;
  };
  const Case cases[] = {
      {file("a.md", 1), file("a.md", 1), true},
      {file("a.md", 1), file("a.md", 2), false},
      {file("a.md", 1), file("b.md", 1), false},
      {external("https://x/1"), external("https://x/1"), true},
      {external("https://x/1"), external("https://x/2"), false},
      // Same text in different alternatives is still different evidence.
      {file("a.md", 0), external("a.md"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << ::testing::PrintToString(c.a) << " vs "
                                   << ::testing::PrintToString(c.b);
  }
}

TEST(EvidenceTest, OrderPutsFilesFirstThenPathThenNumericLineThenUrl) {
  // Each pair is in strict evidence order: first < second.
  const std::pair<Evidence, Evidence> ordered[] = {
      {file("z.md", 1), external("https://a")},
      {file("a.md", 10), file("b.md", 1)},
      {file("a.md", 2), file("a.md", 10)},
      {file("a", 9), file("a.md", 1)},  // a proper prefix first
      {file("B.md", 1), file("a.md", 1)},  // byte order: upper case first
      {file("a.md", 1), file("\xC3\xA9.md", 1)},  // non-ASCII bytes after ASCII
      {external("https://a"), external("https://b")},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(first < second) << ::testing::PrintToString(first) << " < "
                                << ::testing::PrintToString(second);
    EXPECT_FALSE(second < first) << ::testing::PrintToString(second);
  }
}

TEST(RequirementTraceTest, CompleteWhenEveryRequiredStageHasCompleteEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> required;
    std::map<std::string, StageTrace> stages;
    bool complete;
  };
  const StageTrace done{{file("a.md", 1)}, true};
  const StageTrace open{{}, false};
  const Case cases[] = {
      {"nothing required, nothing covered", {}, {{"doc", open}, {"impl", open}}, true},
      {"all required covered", {"doc", "impl"}, {{"doc", done}, {"impl", done}, {"unit", open}}, true},
      {"one required open", {"doc", "impl"}, {{"doc", done}, {"impl", open}}, false},
      {"required stage has no entry", {"qc"}, {{"doc", done}}, false},
      {"only unrequired stages covered", {"unit"}, {{"doc", done}, {"unit", open}}, false},
  };
  for (const Case& c : cases) {
    RequirementTrace entry;
    entry.id = "REQ-A-001";
    entry.required_stages = c.required;
    entry.stages = c.stages;
    EXPECT_EQ(entry.is_complete(), c.complete) << c.name;
  }
}

TEST(TraceReportTest, SummaryCountsEntriesAndFindings) {
  TraceReport empty;
  EXPECT_EQ(empty.summary(), (TraceSummary{0, 0, 0, 0}));

  TraceReport report;
  RequirementTrace complete;
  complete.id = "REQ-A-001";
  complete.required_stages = {"doc"};
  complete.stages["doc"] = StageTrace{{file("a.md", 1)}, true};
  RequirementTrace incomplete;
  incomplete.id = "REQ-B-001";
  incomplete.required_stages = {"doc"};
  incomplete.stages["doc"] = StageTrace{};
  RequirementTrace nothing_required;
  nothing_required.id = "REQ-C-001";
  report.requirements = {complete, incomplete, nothing_required};
  report.findings.resize(2);
  EXPECT_EQ(report.summary(), (TraceSummary{3, 2, 1, 2}));
}

Finding finding(std::string code, std::optional<std::string> id, std::optional<std::string> path,
                std::optional<uint64_t> line, std::optional<std::string> stage) {
  Finding f;
  f.code = std::move(code);
  f.requirement_id = std::move(id);
  f.path = std::move(path);
  f.line = line;
  f.stage = std::move(stage);
  return f;
}

TEST(FindingOrderTest, KeysInTurnWithAbsentFirst) {
  // Each pair is in strict finding order: first < second.
  const std::pair<Finding, Finding> ordered[] = {
      {finding("missing_stage", "REQ-Z-001", {}, {}, "doc"), finding("parse_error", {}, "a.rs", 1, {})},
      {finding("parse_error", {}, "a.rs", 1, {}), finding("requirement_quality", "REQ-A-001", {}, {}, {})},
      {finding("requirement_quality", {}, {}, {}, {}), finding("scan_error", {}, {}, {}, {})},
      {finding("scan_error", {}, "z", {}, {}), finding("undeclared_id", "REQ-A-001", "a", 1, {})},
      {finding("x", {}, "z.rs", 9, "z"), finding("x", "REQ-A-001", "a.rs", 1, "a")},  // absent id first
      {finding("x", "REQ-A-001", "z.rs", 9, "z"), finding("x", "REQ-B-001", "a.rs", 1, "a")},
      {finding("x", "REQ-A-001", {}, 9, "z"), finding("x", "REQ-A-001", "a.rs", 1, "a")},  // absent path
      {finding("x", {}, "a.rs", 9, "z"), finding("x", {}, "b.rs", 1, "a")},
      {finding("x", {}, "a.rs", {}, "z"), finding("x", {}, "a.rs", 1, "a")},  // absent line
      {finding("x", {}, "a.rs", 2, "z"), finding("x", {}, "a.rs", 10, "a")},  // numeric line
      {finding("x", "REQ-A-001", {}, {}, {}), finding("x", "REQ-A-001", {}, {}, "doc")},  // absent stage
      {finding("x", "REQ-A-001", {}, {}, "impl"), finding("x", "REQ-A-001", {}, {}, "int")},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(finding_less(first, second)) << ::testing::PrintToString(first) << " < "
                                             << ::testing::PrintToString(second);
    EXPECT_FALSE(finding_less(second, first)) << ::testing::PrintToString(second);
  }
}

TEST(FindingOrderTest, SeverityCriterionAndMessageTakeNoPart) {
  Finding a = finding("missing_stage", "REQ-A-001", {}, {}, "doc");
  Finding b = a;
  a.severity = Priority::Could;
  a.criterion = "contains-and";
  a.message = "zzz";
  b.message = "aaa";
  b.suggested_revision = "x";
  EXPECT_FALSE(finding_less(a, b));
  EXPECT_FALSE(finding_less(b, a));
}

}  // namespace
}  // namespace zandrel
