// Reading a baseline report and telling new findings from known ones.
#include "trace/baseline.h"

#include <gtest/gtest.h>

#include "manifest/temp_repo.h"
#include "output/output.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

Finding finding(std::string code, std::optional<std::string> id, std::optional<std::string> stage,
                std::optional<std::string> path, std::optional<uint64_t> line = std::nullopt) {
  Finding f;
  f.code = std::move(code);
  f.requirement_id = std::move(id);
  f.stage = std::move(stage);
  f.path = std::move(path);
  f.line = line;
  f.message = "m";
  return f;
}

// The document `zandrel check --format json` writes is a baseline that
// holds every finding of its report, in order.
TEST(BaselineTest, TheJsonReportReadsBackAsItsFindings) {
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl"})});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "docs/a \"quoted\".md", 1),
               hit("impl", "REQ-Z-999", "src/z\u00e9.rs", 4)};
  scan.parse_errors = {TagParseError{"bad.md", 2}};
  const TraceReport report = build_trace(m, scan);
  ASSERT_EQ(report.findings.size(), 3u);
  std::vector<const RequirementTrace*> entries;
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  const auto baseline = parse_baseline(render_json(report, entries));
  ASSERT_TRUE(baseline.ok()) << baseline.error().message;
  std::vector<FindingKey> expected;
  for (const Finding& f : report.findings) expected.push_back(finding_key(f));
  EXPECT_EQ(baseline.value().findings, expected);
  EXPECT_EQ(mark_new_findings(baseline.value(), report.findings),
            (std::vector<bool>{false, false, false}));
}

TEST(BaselineTest, MembersOtherThanTheKeyAreIgnored) {
  const auto baseline = parse_baseline(
      R"({"schemaVersion": 1, "extra": [1, 2], "findings": [
           {"code": "scan_error", "path": "x.rs", "line": 3, "message": "m", "future": {}},
           {"code": "missing_stage", "requirementId": "REQ-A-001", "stage": "impl"}]})");
  ASSERT_TRUE(baseline.ok()) << baseline.error().message;
  EXPECT_EQ(baseline.value().findings,
            (std::vector<FindingKey>{{"scan_error", std::nullopt, std::nullopt, "x.rs"},
                                     {"missing_stage", "REQ-A-001", "impl", std::nullopt}}));
}

TEST(BaselineTest, BadDocumentsAreRefusedWithWhatIsWrong) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "not JSON: syntax error at byte 1"},
      {"{\"schemaVersion\": 1,", "not JSON: syntax error at byte 21"},
      {"{} trailing", "not JSON: syntax error at byte 6"},
      {"[]", "not a schema-1 report: the document is not an object"},
      {"{\"findings\": []}", "not a schema-1 report: no \"schemaVersion\""},
      {"{\"schemaVersion\": \"1\", \"findings\": []}",
       "not a schema-1 report: \"schemaVersion\" is not a number"},
      {"{\"schemaVersion\": 1.0, \"findings\": []}",
       "not a schema-1 report: \"schemaVersion\" is not a number"},
      {"{\"schemaVersion\": 2, \"findings\": []}",
       "not a schema-1 report: \"schemaVersion\" is 2, not 1"},
      // The lint document has findings but no schema version.
      {"{\"requirementCount\": 1, \"findingCount\": 0, \"findings\": []}",
       "not a schema-1 report: no \"schemaVersion\""},
      {"{\"schemaVersion\": 1}", "not a schema-1 report: no \"findings\" array"},
      {"{\"schemaVersion\": 1, \"findings\": {}}", "not a schema-1 report: no \"findings\" array"},
      {"{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\"}, 7]}",
       "not a schema-1 report: findings[1] is not an object"},
      {"{\"schemaVersion\": 1, \"findings\": [{\"path\": \"a\"}]}",
       "not a schema-1 report: findings[0] has no \"code\" string"},
      {"{\"schemaVersion\": 1, \"findings\": [{\"code\": 3}]}",
       "not a schema-1 report: findings[0] has no \"code\" string"},
      {"{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"requirementId\": null}]}",
       "not a schema-1 report: findings[0] has a \"requirementId\" that is not a string"},
      {"{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"stage\": [\"doc\"]}]}",
       "not a schema-1 report: findings[0] has a \"stage\" that is not a string"},
      {"{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"path\": 1}]}",
       "not a schema-1 report: findings[0] has a \"path\" that is not a string"},
  };
  for (const Case& c : cases) {
    const auto baseline = parse_baseline(c.text);
    ASSERT_FALSE(baseline.ok()) << c.text;
    EXPECT_EQ(baseline.error().message, c.message) << c.text;
  }
}

TEST(BaselineTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const size_t depth = 200000;
  const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  const auto top = parse_baseline(arrays);
  ASSERT_FALSE(top.ok());
  EXPECT_EQ(top.error().message, "not a schema-1 report: the document is not an object");
  const auto inner = parse_baseline(
      "{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"a\": " + arrays + "}]}");
  ASSERT_TRUE(inner.ok()) << inner.error().message;
  EXPECT_EQ(inner.value().findings.size(), 1u);
}

TEST(BaselineTest, ReadingNamesTheFile) {
  testing_support::TempRepo tmp;
  const auto good = tmp.file("good.json", "{\"schemaVersion\": 1, \"findings\": []}");
  const auto bad = tmp.file("bad.json", "{\"schemaVersion\": 2, \"findings\": []}");
  const auto text = tmp.file("notes.txt", "hello");
  const auto binary = tmp.file("binary.json", "\xff\xfe");
  const auto dir = tmp.dir("a-dir");
  ASSERT_TRUE(read_baseline(good).ok());
  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  const Case cases[] = {
      {tmp.base() / "missing.json", "cannot read baseline " +
                                        (tmp.base() / "missing.json").string() +
                                        ": No such file or directory (os error 2)"},
      {dir, "cannot read baseline " + dir.string() + ": Is a directory (os error 21)"},
      {binary, "cannot read baseline " + binary.string() + ": stream did not contain valid UTF-8"},
      {text, "baseline " + text.string() + " is not JSON: syntax error at byte 1"},
      {bad,
       "baseline " + bad.string() + " is not a schema-1 report: \"schemaVersion\" is 2, not 1"},
  };
  for (const Case& c : cases) {
    const auto read = read_baseline(c.path);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.error().message, c.message);
  }
}

// Regression cases: inputs that once broke the reader.
TEST(BaselineRegressionTest, NumberTooLargeForADoubleIsAnErrorNotACrash) {
  for (const char* text :
       {"999E99990000000000000", "{\"schemaVersion\": 1e400, \"findings\": []}",
        "{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"line\": -1e999}]}"}) {
    const auto baseline = parse_baseline(text);
    ASSERT_FALSE(baseline.ok()) << text;
    EXPECT_EQ(baseline.error().message, "not JSON: a number is too large") << text;
  }
}

TEST(MarkNewFindingsTest, MatchesOnCodeIdStageAndPathWhateverTheLine) {
  Baseline baseline;
  baseline.findings = {
      {"undeclared_id", "REQ-Z-999", std::nullopt, "src/a.rs"},
      {"missing_stage", "REQ-A-001", "impl", std::nullopt},
      {"scan_error", std::nullopt, std::nullopt, "locked.rs"},
  };
  struct Case {
    Finding current;
    bool is_new;
  };
  const Case cases[] = {
      {finding("undeclared_id", "REQ-Z-999", std::nullopt, "src/a.rs", 40), false},  // moved
      {finding("undeclared_id", "REQ-Z-999", std::nullopt, "src/b.rs", 7), true},    // other file
      {finding("undeclared_id", "REQ-Z-998", std::nullopt, "src/a.rs", 7), true},    // other id
      {finding("parse_error", std::nullopt, std::nullopt, "src/a.rs", 7), true},     // other code
      {finding("missing_stage", "REQ-A-001", "impl", std::nullopt), false},
      {finding("missing_stage", "REQ-A-001", "unit", std::nullopt), true},        // other stage
      {finding("missing_stage", "REQ-A-001", std::nullopt, std::nullopt), true},  // absent stage
      {finding("scan_error", std::nullopt, std::nullopt, "locked.rs"), false},
      {finding("scan_error", "REQ-A-001", std::nullopt, "locked.rs"), true},  // id present
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mark_new_findings(baseline, {c.current}), std::vector<bool>{c.is_new})
        << ::testing::PrintToString(c.current);
  }
}

TEST(MarkNewFindingsTest, EachBaselineFindingAccountsForOneCurrentFinding) {
  Baseline baseline;
  baseline.findings = {{"undeclared_id", "REQ-Z-999", std::nullopt, "a.rs"},
                       {"undeclared_id", "REQ-Z-999", std::nullopt, "a.rs"}};
  const Finding ghost = finding("undeclared_id", "REQ-Z-999", std::nullopt, "a.rs", 1);
  EXPECT_EQ(mark_new_findings(baseline, {ghost}), (std::vector<bool>{false}));
  EXPECT_EQ(mark_new_findings(baseline, {ghost, ghost}), (std::vector<bool>{false, false}));
  EXPECT_EQ(mark_new_findings(baseline, {ghost, ghost, ghost}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ(mark_new_findings(Baseline{}, {ghost, ghost}), (std::vector<bool>{true, true}));
  EXPECT_EQ(mark_new_findings(baseline, {}), std::vector<bool>{});
}

}  // namespace
}  // namespace zandrel
