// Reading a baseline report and telling new findings from known ones.
#include "trace/baseline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/read_file.h"
#include "manifest/temp_repo.h"
#include "output/output.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// Checks how a baseline report becomes a list of finding keys and how a run's findings are held
// against it. parse_baseline works on text, while read_baseline works on a file and puts its path
// into the message. Both give a Baseline whose keys hold code, requirement id, stage and path, but
// no line. mark_new_findings and fixed_findings then pair keys with current findings one for one
// and report the two kinds of leftover: findings the baseline lacks, and baseline keys the run
// lacks. The finding helper builds the current side of that pairing.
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
  // REQ-A-001 needs two stages but gets a hit for doc alone, REQ-Z-999 is not in the manifest, and
  // bad.md has a parse error. That makes one finding of each sort, three in all, with different
  // parts of the key absent.
  const Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl"})});
  ScanResult scan;
  // The quotes and the non-ASCII letter are there for the round trip: a path has to come back from
  // the JSON with the same bytes, or its key would no longer match.
  scan.hits = {hit("doc", "REQ-A-001", "docs/a \"quoted\".md", 1),
               hit("impl", "REQ-Z-999", "src/z\u00e9.rs", 4)};
  scan.parse_errors = {TagParseError{"bad.md", 2}};
  const TraceReport report = build_trace(m, scan);
  // Fixes the number first, so that the comparison below cannot pass on an empty or shortened
  // report.
  ASSERT_EQ(report.findings.size(), 3u);
  std::vector<const RequirementTrace*> entries;
  // The pointers refer to elements of report.requirements, so report must stay alive and unchanged
  // until render_json has run.
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  const auto baseline = parse_baseline(render_json(report, entries));
  ASSERT_TRUE(baseline.ok()) << baseline.error().message;
  std::vector<FindingKey> expected;
  for (const Finding& f : report.findings) expected.push_back(finding_key(f));
  EXPECT_EQ(baseline.value().findings, expected);
  // A report held against itself has nothing new, which is what a run without changes must give.
  EXPECT_EQ(mark_new_findings(baseline.value(), report.findings),
            (std::vector<bool>{false, false, false}));
}

TEST(BaselineTest, MembersOtherThanTheKeyAreIgnored) {
  // A member that a finding leaves out becomes nullopt, not an empty string. The two findings
  // leave out different members, so a value carried over from the first to the second would show.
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
  // Bytes count from 1, and a text that stops too soon is faulted one past its end: the second row
  // has 20 bytes and fails at 21. In "{} trailing" the letters t and r at bytes 4 and 5 could
  // still begin "true", so the fault is the a at byte 6. The version has to be written as an
  // integer, as 1.0 is refused like a string. Finding indexes count from 0.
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

// The innermost array is empty, so depth is the exact number of levels: 2 gives "[[]]".
std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A report nests a few levels; anything past the limit is refused where the
// parser meets it, whether it is the whole document or a member nobody
// reads, and before the rest of the document is looked at.
TEST(BaselineTest, NestingPastTheLimitIsRefusedWhereverItIs) {
  // Carries no "not JSON" or "not a schema-1 report" in front, unlike the other refusals, since
  // the limit is neither a syntax fault nor a fault of the report's shape.
  const std::string too_deep = "nested more than 64 levels deep";
  // The report, the findings array and a finding are three levels.
  const auto in_a_finding = [](const std::string& value) {
    return "{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"a\": " + value + "}]}";
  };
  struct Case {
    std::string name;
    std::string text;
    std::string message;  // empty: the document is read
  };
  // The rows sit on both sides of the limit. In a finding, 3 levels of report plus 62 arrays make
  // 65 and are refused, while 3 plus 61 make 64 and are read. 64 bare arrays pass the limit too
  // and fail only on the next check, for not being an object. The unclosed arrays and the stray x
  // show the order: the depth is reported although a syntax fault follows later in the text.
  const Case cases[] = {
      {"65 arrays", nested_arrays(65), too_deep},
      {"200000 arrays", nested_arrays(200000), too_deep},
      {"200000 unclosed arrays", std::string(200000, '['), too_deep},
      {"past the limit, then not JSON", std::string(65, '[') + "x", too_deep},
      {"65 objects",
       [] {
         // The lambda is called on the spot to give the row its text: 65 opened objects, a 1 as
         // the innermost value, and 65 closing braces, so depth is the only thing wrong with it.
         std::string text;
         for (int i = 0; i < 65; ++i) text += "{\"a\":";
         return text + "1" + std::string(65, '}');
       }(),
       too_deep},
      {"65 levels in an ignored member", in_a_finding(nested_arrays(62)), too_deep},
      {"64 levels in an ignored member", in_a_finding(nested_arrays(61)), ""},
      {"64 arrays", nested_arrays(64), "not a schema-1 report: the document is not an object"},
  };
  for (const Case& c : cases) {
    const auto baseline = parse_baseline(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(baseline.ok()) << c.name << ": " << baseline.error().message;
      // The deep member must not cost the finding that holds it: its code is still read and it
      // counts as one.
      EXPECT_EQ(baseline.value().findings.size(), 1u) << c.name;
    } else {
      ASSERT_FALSE(baseline.ok()) << c.name;
      EXPECT_EQ(baseline.error().message, c.message) << c.name;
    }
  }
}

TEST(BaselineTest, ReadingNamesTheFile) {
  testing_support::TempRepo tmp;
  const auto good = tmp.file("good.json", "{\"schemaVersion\": 1, \"findings\": []}");
  const auto bad = tmp.file("bad.json", "{\"schemaVersion\": 2, \"findings\": []}");
  const auto text = tmp.file("notes.txt", "hello");
  // Neither byte can occur in UTF-8, so this is refused as unreadable text before any question of
  // JSON comes up.
  const auto binary = tmp.file("binary.json", "\xff\xfe");
  const auto dir = tmp.dir("a-dir");
  // Past the size limit without using the disk: refused before reading.
  const auto huge = tmp.file("huge.json", "");
  // Extends the empty file to one byte over the limit, the smallest size that must be refused. The
  // new part is a hole, which file systems with sparse files do not store.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(MAX_INPUT_BYTES + 1)), 0);
  // Shows that a file made this way can be read, so the refusals below come from what is wrong
  // with each file.
  ASSERT_TRUE(read_baseline(good).ok());
  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  // Two forms of message are kept apart. "cannot read baseline" is for files whose text could not
  // be had at all, while "baseline ... is not" is for text that was read and then refused, with
  // parse_baseline's own wording after the path.
  const Case cases[] = {
      {tmp.base() / "missing.json", "cannot read baseline " +
                                        (tmp.base() / "missing.json").string() +
                                        ": No such file or directory (os error 2)"},
      {dir, "cannot read baseline " + dir.string() + ": Is a directory (os error 21)"},
      {binary, "cannot read baseline " + binary.string() + ": stream did not contain valid UTF-8"},
      {huge, "cannot read baseline " + huge.string() + ": larger than 256 MiB"},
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
  // A double ends near 1.8e308, so each of these exponents is out of range although the syntax is
  // valid JSON. The last one sits in "line", which is not part of the key: a number is refused
  // even where its value would be ignored. The first is a bare number, and its size is reported
  // ahead of its not being an object.
  for (const char* text :
       {"999E99990000000000000", "{\"schemaVersion\": 1e400, \"findings\": []}",
        "{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"line\": -1e999}]}"}) {
    const auto baseline = parse_baseline(text);
    ASSERT_FALSE(baseline.ok()) << text;
    EXPECT_EQ(baseline.error().message, "not JSON: a number is too large") << text;
  }
}

// The reader keeps only the keys, never the document; what it makes of a
// document must still be what a reader of the whole document would: a
// member named twice in one object counts with its last value, and the
// first fault in document order is the one reported.
TEST(BaselineRegressionTest, ReadsAsTheWholeDocumentWould) {
  // The members are set by position: code, requirement id, stage, path.
  const FindingKey x{"x", std::nullopt, std::nullopt, std::nullopt};
  const FindingKey y{"y", "REQ-A-001", std::nullopt, "b.rs"};
  struct Case {
    std::string text;
    std::vector<FindingKey> findings;
  };
  // Since a later member replaces an earlier one of the same name, a bad value is no fault until
  // its object has ended. In the second row the findings with code 7 are dropped for the later
  // array, and in the third, code 1 and the paths 2 and null give way to "x" and "a.rs". The
  // fourth puts the version after the findings and hides "code" and "findings" in inner objects,
  // which must not be taken for the outer ones.
  const Case cases[] = {
      {R"({"schemaVersion": 2, "schemaVersion": 1, "findings": [{"code": "x"}]})", {x}},
      {R"({"findings": [{"code": 7}], "schemaVersion": 1, "findings": [{"code": "x"}]})", {x}},
      {R"({"schemaVersion": 1, "findings": [{"code": 1, "code": "x", "path": 2, "path": null,
           "path": "a.rs", "stage": "s", "stage": "s"}]})",
       {{"x", std::nullopt, "s", "a.rs"}}},
      {R"({"findings": [{"requirementId": "REQ-A-001", "path": "b.rs", "code": "y", "x": {"code": 1}},
                        {"code": "x", "findings": 3}], "schemaVersion": 1, "extra": {"findings": 2}})",
       {y, x}},
      {R"({"schemaVersion": 1, "findings": []})", {}},
  };
  for (const Case& c : cases) {
    const auto baseline = parse_baseline(c.text);
    ASSERT_TRUE(baseline.ok()) << c.text << ": " << baseline.error().message;
    EXPECT_EQ(baseline.value().findings, c.findings) << c.text;
  }
  struct BadCase {
    std::string text;
    std::string message;
  };
  // These fix which fault wins. A syntax error beats everything, even at byte 39 after a wrong
  // version and a bad finding. The version comes before the findings wherever it stands in the
  // text, and among findings the lowest index is named. Replacement works against a document too:
  // a good findings array followed by "findings": 7 leaves no array. 18446744073709551615 is the
  // largest unsigned 64-bit value and must be printed as such, not wrapped to a negative number.
  const BadCase bad[] = {
      {R"({"schemaVersion": 1, "findings": [{"code": "x"}], "findings": 7})",
       "not a schema-1 report: no \"findings\" array"},
      {R"({"schemaVersion": 1, "findings": [{"path": "a"}, 7]})",
       "not a schema-1 report: findings[0] has no \"code\" string"},
      {R"({"schemaVersion": 1, "findings": [[], {"path": "a"}]})",
       "not a schema-1 report: findings[0] is not an object"},
      {R"({"findings": [7], "schemaVersion": "1"})",
       "not a schema-1 report: \"schemaVersion\" is not a number"},
      {R"({"schemaVersion": {"v": 1}, "findings": []})",
       "not a schema-1 report: \"schemaVersion\" is not a number"},
      {R"({"schemaVersion": -1, "findings": []})",
       "not a schema-1 report: \"schemaVersion\" is -1, not 1"},
      {R"({"schemaVersion": 18446744073709551615, "findings": []})",
       "not a schema-1 report: \"schemaVersion\" is 18446744073709551615, not 1"},
      {R"({"schemaVersion": 2, "findings": [7]} x)", "not JSON: syntax error at byte 39"},
      {R"("findings")", "not a schema-1 report: the document is not an object"},
  };
  for (const BadCase& c : bad) {
    const auto baseline = parse_baseline(c.text);
    ASSERT_FALSE(baseline.ok()) << c.text;
    EXPECT_EQ(baseline.error().message, c.message) << c.text;
  }
}

// [unit->ZR-BASELINE-001]
TEST(MarkNewFindingsTest, MatchesOnCodeIdStageAndPathWhateverTheLine) {
  // Three keys with different members absent, so that absence itself is put to the test: a missing
  // stage or id has to match a missing one and nothing else.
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
  // Each row that is new differs from a baseline key in its code or in one other part, while the
  // first differs in nothing but the line, which the key does not hold.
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
    // Each finding is marked alone against the full baseline, so no row can use up a key that
    // another row needs.
    EXPECT_EQ(mark_new_findings(baseline, {c.current}), std::vector<bool>{c.is_new})
        << ::testing::PrintToString(c.current);
  }
}

TEST(MarkNewFindingsTest, EachBaselineFindingAccountsForOneCurrentFinding) {
  Baseline baseline;
  // Two equal keys stand for two separate findings and are not merged into one.
  baseline.findings = {{"undeclared_id", "REQ-Z-999", std::nullopt, "a.rs"},
                       {"undeclared_id", "REQ-Z-999", std::nullopt, "a.rs"}};
  const Finding ghost = finding("undeclared_id", "REQ-Z-999", std::nullopt, "a.rs", 1);
  EXPECT_EQ(mark_new_findings(baseline, {ghost}), (std::vector<bool>{false}));
  EXPECT_EQ(mark_new_findings(baseline, {ghost, ghost}), (std::vector<bool>{false, false}));
  // The two keys go to the first two copies in order, so it is the last copy that is marked new.
  EXPECT_EQ(mark_new_findings(baseline, {ghost, ghost, ghost}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ(mark_new_findings(Baseline{}, {ghost, ghost}), (std::vector<bool>{true, true}));
  // The result holds one flag for each current finding, so unmatched baseline keys add nothing to
  // it.
  EXPECT_EQ(mark_new_findings(baseline, {}), std::vector<bool>{});
}

// The fixed findings are the baseline's leftovers after the same pairing:
// what a run has lost, once per copy, and nothing for a moved line.
TEST(FixedFindingsTest, BaselineFindingsNoCurrentFindingAccountsFor) {
  const FindingKey ghost{"undeclared_id", "REQ-Z-999", std::nullopt, "a.rs"};
  const FindingKey gap{"missing_stage", "REQ-A-001", "impl", std::nullopt};
  const FindingKey scan{"scan_error", std::nullopt, std::nullopt, "locked.rs"};
  const Finding ghost_now = finding("undeclared_id", "REQ-Z-999", std::nullopt, "a.rs", 40);
  const Finding gap_now = finding("missing_stage", "REQ-A-001", "impl", std::nullopt);
  struct Case {
    const char* name;
    std::vector<FindingKey> baseline;
    std::vector<Finding> current;
    std::vector<FindingKey> fixed;
  };
  // In the third row the baseline holds ghost twice and the run once, so 2 - 1 = 1 copy is left as
  // fixed. The first row gives the current findings in another order than the baseline, which must
  // not matter. In the fourth, two new findings cannot stand in for gap, because pairing needs
  // equal keys and not just equal numbers.
  const Case cases[] = {
      {"nothing changed (a line moved)", {ghost, gap}, {gap_now, ghost_now}, {}},
      {"all gone, in baseline order", {scan, ghost, gap}, {}, {scan, ghost, gap}},
      {"one of two copies gone", {ghost, gap, ghost}, {ghost_now, gap_now}, {ghost}},
      {"new findings fix nothing", {gap}, {ghost_now, ghost_now}, {gap}},
      {"empty baseline", {}, {ghost_now}, {}},
  };
  for (const Case& c : cases) {
    Baseline baseline;
    baseline.findings = c.baseline;
    EXPECT_EQ(fixed_findings(baseline, c.current), c.fixed) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
