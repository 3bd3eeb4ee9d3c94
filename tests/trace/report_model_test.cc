// The report records on their own: evidence equality and order,
// completeness, the summary and the order of findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "trace/trace_fixtures.h"
#include "zandrel/trace.h"

namespace zandrel {
namespace {

using testing::external;
using testing::file;

// Checks the records of a trace report without scanning or tracing anything: how evidence compares
// and sorts, when a requirement is complete, how a StageMap stores its stages, what the summary
// counts and in which order findings stand. Most tests walk a table of cases built by hand and
// name the failing row in the message. The parts build on each other: evidence sits in a
// StageTrace, a StageMap holds these by stage name, and completeness and the summary are derived
// from them on request.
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
    EXPECT_EQ(c.a == c.b, c.equal)
        << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
  }
}

TEST(EvidenceTest, OrderPutsFilesFirstThenPathThenNumericLineThenUrl) {
  // Each pair is in strict evidence order: first < second.
  const std::pair<Evidence, Evidence> ordered[] = {
      {file("z.md", 1), external("https://a")},
      {file("a.md", 10), file("b.md", 1)},
      {file("a.md", 2), file("a.md", 10)},
      {file("a", 9), file("a.md", 1)},            // a proper prefix first
      {file("B.md", 1), file("a.md", 1)},         // byte order: upper case first
      {file("a.md", 1), file("\xC3\xA9.md", 1)},  // non-ASCII bytes after ASCII
      {external("https://a"), external("https://b")},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(first < second) << ::testing::PrintToString(first) << " < "
                                << ::testing::PrintToString(second);
    // The reverse must be false as well: sorting needs a strict order, in which two items never
    // precede each other.
    EXPECT_FALSE(second < first) << ::testing::PrintToString(second);
  }
}

// Only the stages named in required_stages count. A requirement that names none is complete even
// with every stage open, and a complete stage that is not required does not make up for one that
// is. A required stage without an entry counts as open; the lookup must not end the program as
// at() would.
TEST(RequirementTraceTest, CompleteWhenEveryRequiredStageHasCompleteEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> required;
    StageMap stages;
    bool complete;
  };
  const StageTrace done{{file("a.md", 1)}, true};
  const StageTrace open{{}, false};
  const Case cases[] = {
      {"nothing required, nothing covered", {}, {{"doc", open}, {"impl", open}}, true},
      {"all required covered",
       {"doc", "impl"},
       {{"doc", done}, {"impl", done}, {"unit", open}},
       true},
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

// Returns the names in iteration order, without sorting them, so that the order of the map itself
// is what gets compared.
std::vector<std::string> names_of(const StageMap& stages) {
  std::vector<std::string> names;
  for (const auto& [name, trace] : stages) names.push_back(name);
  return names;
}

TEST(StageMapTest, IteratesInByteOrderOfNameWhateverTheInsertionOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> inserted;
    std::vector<std::string> expected;
  };
  // Names compare byte by byte as unsigned values: 'Q' (0x51) precedes 'a' (0x61), and 0xC3
  // follows every ASCII letter. Compared as signed char, 0xC3 would be negative and "q\xC3\xA9"
  // would wrongly precede "qc".
  const Case cases[] = {
      {"built-ins in manifest order, then a custom stage",
       {"doc", "impl", "unit", "int", "qc"},
       {"doc", "impl", "int", "qc", "unit"}},
      {"reverse order", {"unit", "qc", "int", "impl", "doc"}, {"doc", "impl", "int", "qc", "unit"}},
      {"upper case first, a proper prefix first, non-ASCII bytes last",
       {"q\xC3\xA9", "qc", "QC", "q", "audit"},
       {"QC", "audit", "q", "qc", "q\xC3\xA9"}},
      {"a name inserted twice is kept once", {"doc", "impl", "doc"}, {"doc", "impl"}},
  };
  for (const Case& c : cases) {
    StageMap stages;
    for (const std::string& name : c.inserted) stages.insert_or_assign(name, StageTrace{});
    EXPECT_EQ(names_of(stages), c.expected) << c.name;
    EXPECT_EQ(stages.size(), c.expected.size()) << c.name;
  }
}

TEST(StageMapTest, InsertOrAssignReplacesThePresentTraceAndReturnsTheStoredOne) {
  StageMap stages{{"doc", StageTrace{}}, {"impl", StageTrace{}}};
  StageTrace& stored = stages.insert_or_assign("doc", StageTrace{{file("a.md", 1)}, true});
  EXPECT_EQ(names_of(stages), (std::vector<std::string>{"doc", "impl"}));
  EXPECT_EQ(stages.at("doc"), (StageTrace{{file("a.md", 1)}, true}));
  // Writing through the returned reference must show up in the map. A reference to a copy or to
  // the argument would leave the size at 1.
  stored.evidence.push_back(file("b.md", 2));
  EXPECT_EQ(stages.at("doc").evidence.size(), 2u);
  EXPECT_EQ(stages.at("impl"), StageTrace{});

  // Through a list, of two traces for one name the later wins.
  const StageMap listed{{"doc", StageTrace{}}, {"doc", StageTrace{{file("c.md", 3)}, true}}};
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed.at("doc").complete);
}

TEST(StageMapTest, FindMatchesWholeNamesOnly) {
  StageMap stages{{"impl", StageTrace{}}, {"doc", StageTrace{}}};
  // These sit close to the stored names: a shorter and a longer one, another case, the empty name,
  // and one that sorts behind them all. A search that takes the nearest position without comparing
  // the whole name would accept some of them.
  for (const char* absent : {"", "do", "docs", "Doc", "imp", "zz"}) {
    EXPECT_EQ(stages.find(absent), stages.end()) << absent;
    EXPECT_FALSE(stages.contains(absent)) << absent;
  }
  const auto it = stages.find("impl");
  ASSERT_NE(it, stages.end());
  EXPECT_EQ(it->first, "impl");
  it->second.complete = true;  // a found trace is the stored one
  // as_const picks the const overload of find, which must see the change made through the other
  // one.
  EXPECT_TRUE(std::as_const(stages).find("impl")->second.complete);
  EXPECT_FALSE(stages.at("doc").complete);

  const StageMap empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.find("doc"), empty.end());
}

// at() ends the process with this message when the stage is absent, so a caller that is not sure
// of a stage has to ask find or contains first. EXPECT_DEATH runs the call in a child process and
// matches its error output.
TEST(StageMapTest, AtOfAnAbsentStageIsABrokenInvariant) {
  const StageMap stages{{"doc", StageTrace{}}};
  EXPECT_DEATH(stages.at("qc"), "no such stage in the entry");
}

TEST(StageMapTest, EqualityIgnoresInsertionOrderButNotTraces) {
  const StageTrace done{{file("a.md", 1)}, true};
  const StageMap a{{"doc", done}, {"impl", StageTrace{}}};
  EXPECT_EQ(a, (StageMap{{"impl", StageTrace{}}, {"doc", done}}));
  // The names and the traces are the same but paired the other way round. The next two maps differ
  // in size and in one name.
  EXPECT_NE(a, (StageMap{{"doc", StageTrace{}}, {"impl", StageTrace{}}}));
  EXPECT_NE(a, (StageMap{{"doc", done}}));
  EXPECT_NE(a, (StageMap{{"doc", done}, {"int", StageTrace{}}}));
}

TEST(TraceReportTest, SummaryCountsEntriesAndFindings) {
  TraceReport empty;
  EXPECT_EQ(empty.summary(), (TraceSummary{0, 0, 0, 0}));

  TraceReport report;
  RequirementTrace complete;
  complete.id = "REQ-A-001";
  complete.required_stages = {"doc"};
  complete.stages.insert_or_assign("doc", StageTrace{{file("a.md", 1)}, true});
  RequirementTrace incomplete;
  incomplete.id = "REQ-B-001";
  incomplete.required_stages = {"doc"};
  incomplete.stages.insert_or_assign("doc", StageTrace{});
  RequirementTrace nothing_required;
  nothing_required.id = "REQ-C-001";
  report.requirements = {complete, incomplete, nothing_required};
  // The findings stay blank, since only their number enters the summary.
  report.findings.resize(2);
  // Three entries, two of them complete (REQ-A-001, and REQ-C-001, which requires nothing), one
  // incomplete (REQ-B-001) and two findings.
  EXPECT_EQ(report.summary(), (TraceSummary{3, 2, 1, 2}));
}

// Fills just the five fields that take part in the order; severity, message and the rest keep
// their defaults. An empty pair of braces leaves a field absent.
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
      {finding("missing_stage", "REQ-Z-001", {}, {}, "doc"),
       finding("parse_error", {}, "a.rs", 1, {})},
      {finding("parse_error", {}, "a.rs", 1, {}),
       finding("requirement_quality", "REQ-A-001", {}, {}, {})},
      {finding("requirement_quality", {}, {}, {}, {}), finding("scan_error", {}, {}, {}, {})},
      {finding("scan_error", {}, "z", {}, {}), finding("undeclared_id", "REQ-A-001", "a", 1, {})},
      {finding("x", {}, "z.rs", 9, "z"),
       finding("x", "REQ-A-001", "a.rs", 1, "a")},  // absent id first
      {finding("x", "REQ-A-001", "z.rs", 9, "z"), finding("x", "REQ-B-001", "a.rs", 1, "a")},
      {finding("x", "REQ-A-001", {}, 9, "z"),
       finding("x", "REQ-A-001", "a.rs", 1, "a")},  // absent path
      {finding("x", {}, "a.rs", 9, "z"), finding("x", {}, "b.rs", 1, "a")},
      {finding("x", {}, "a.rs", {}, "z"), finding("x", {}, "a.rs", 1, "a")},  // absent line
      {finding("x", {}, "a.rs", 2, "z"), finding("x", {}, "a.rs", 10, "a")},  // numeric line
      {finding("x", "REQ-A-001", {}, {}, {}),
       finding("x", "REQ-A-001", {}, {}, "doc")},  // absent stage
      {finding("x", "REQ-A-001", {}, {}, "impl"), finding("x", "REQ-A-001", {}, {}, "int")},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(finding_less(first, second))
        << ::testing::PrintToString(first) << " < " << ::testing::PrintToString(second);
    EXPECT_FALSE(finding_less(second, first)) << ::testing::PrintToString(second);
  }
}

// Findings that differ only in these fields are equivalent, neither one before the other, so the
// order alone does not say which of them comes first.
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
