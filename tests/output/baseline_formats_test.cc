// What each check format makes of a run compared against a baseline: which
// findings it marks new or known, what it does with the baseline findings
// that are gone, and the gate's verdict where the format tells one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/github.h"
#include "output/html.h"
#include "output/junit.h"
#include "output/markdown.h"
#include "output/sarif.h"
#include "trace/trace_fixtures.h"
#include "zandrel/output/formats.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// zandrel.toml declares REQ-A-001 ("Alpha", must, doc and impl) at line 1
// and REQ-B-001 (should, doc) at line 6; nothing tags either, and
// src/ghost.rs:7 tags the undeclared REQ-Z-999. Findings, in report order:
//   0  missing_stage REQ-A-001 doc   (must)
//   1  missing_stage REQ-A-001 impl  (must)
//   2  missing_stage REQ-B-001 doc   (should)
//   3  undeclared_id REQ-Z-999 src/ghost.rs:7 (must)
struct BaselineExample {
  // The manifest is filled before the trace is built from it. The order in which the gaps come out
  // fixes the positions listed above, and the tests' flags refer to those positions.
  BaselineExample() {
    Requirement a = requirement("REQ-A-001", {"doc", "impl"});
    a.title = "Alpha";
    a.line = 1;
    Requirement b = requirement("REQ-B-001", {"doc"}, Priority::Should);
    // The two lines differ so that the annotation and SARIF tests can tell which requirement a
    // location was taken from.
    b.line = 6;
    manifest = manifest_with({a, b});
    ScanResult scan;
    // The only hit names an id the manifest lacks, so it adds a finding without covering a stage;
    // both requirements stay incomplete.
    scan.hits = {hit("impl", "REQ-Z-999", "src/ghost.rs", 7)};
    report = build_trace(manifest, scan);
  }

  // Builds what a format receives. Entry i of new_flags says whether finding i of the report is
  // new, so {false, false, true, false} marks the REQ-B-001 gap. The verdict is passed in and not
  // worked out from the flags, which lets a test combine the two freely and see which one a format
  // follows.
  ReportContext context(std::vector<bool> new_flags, std::optional<GateVerdict> verdict,
                        std::vector<FindingKey> fixed = {}) const {
    ReportContext context{.report = report, .manifest = manifest, .tool_version = "0.1.0"};
    // Sets a value even when new_flags is empty, and that still means a baseline is present. Tests
    // that need no baseline have to assign std::nullopt afterwards.
    context.new_findings = std::move(new_flags);
    context.verdict = verdict;
    context.baseline_name = "base.json";
    context.fixed_findings = std::move(fixed);
    return context;
  }

  Manifest manifest;
  TraceReport report;
};

// The result of the lookup is dereferenced directly, so the name must be one that
// find_report_format knows.
std::string render(std::string_view format, const ReportContext& context) {
  return find_report_format(format)->render(context);
}

// Guards the tables in the rest of the tests. They mark findings by position, so if the report
// order changed, their flags would silently describe other findings; this test then fails with the
// plain cause.
TEST(BaselineFormatsTest, ExampleHasTheFindingsTheTablesAssume) {
  const BaselineExample example;
  // Has to be an assertion, since the lines after it index up to position 3.
  ASSERT_EQ(example.report.findings.size(), 4u);
  EXPECT_EQ(example.report.findings[1].stage, "impl");
  EXPECT_EQ(example.report.findings[2].requirement_id, "REQ-B-001");
  EXPECT_EQ(example.report.findings[3].code, CODE_UNDECLARED_ID);
}

// Flags 1 and 3 are set, so "(new)" appears on the impl gap and on the undeclared id. Known
// findings stay listed without a mark, because the listing shows the whole state; the closing
// count tells the two apart, 2 of 4.
TEST(BaselineFormatsTest, TextMarksNewFindingsAndEndsWithTheVerdict) {
  const BaselineExample example;
  EXPECT_EQ(render("text", example.context({false, true, false, true}, GateVerdict::Fail)),
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [doc, impl]\n"
            "  [--] doc\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=doc \u2014 Requirement is missing "
            "documentation evidence\n"
            "    [must] (new) missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "\n"
            "REQ-B-001\n"
            "  required stages: [doc]\n"
            "  [--] doc\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [should] missing_stage REQ-B-001 stage=doc \u2014 Requirement is missing "
            "documentation evidence\n"
            "\n"
            "other findings:\n"
            "  [must] (new) undeclared_id REQ-Z-999 src/ghost.rs:7 \u2014 Tag references an ID "
            "not declared in the manifest\n"
            "\n"
            "2 requirement(s), 0 complete, 2 incomplete, 4 finding(s)\n"
            "2 of 4 finding(s) new since the baseline\n"
            "verdict: fail\n");
}

// Only the end of the listing is compared, as the body is covered by the full text above.
TEST(BaselineFormatsTest, TextVerdictLineIsTheGates) {
  struct Case {
    std::vector<bool> new_flags;
    std::optional<GateVerdict> verdict;
    std::string tail;
  };
  // In the middle case finding 2, the one of priority "should", is new and the verdict is still
  // pass. A format that derived the verdict from the number of new findings would print fail
  // there.
  const Case cases[] = {
      {{false, false, false, false},
       GateVerdict::Pass,
       "4 finding(s)\n0 of 4 finding(s) new since the baseline\nverdict: pass\n"},
      // New, but below the threshold the gate was given.
      {{false, false, true, false},
       GateVerdict::Pass,
       "4 finding(s)\n1 of 4 finding(s) new since the baseline\nverdict: pass\n"},
      {{true, true, true, true},
       GateVerdict::ReportOnly,
       "4 finding(s)\n4 of 4 finding(s) new since the baseline\nverdict: report only\n"},
  };
  const BaselineExample example;
  for (const Case& c : cases) {
    const std::string text = render("text", example.context(c.new_flags, c.verdict));
    EXPECT_TRUE(text.ends_with(c.tail)) << text;
  }
  // Without a baseline the listing tells no verdict, whatever the gate.
  ReportContext plain = example.context({}, GateVerdict::ReportOnly);
  // Needed because context() turned the empty list into a baseline with no flags; only
  // std::nullopt means no baseline. Both closing lines, the count of new findings and the verdict,
  // must then disappear.
  plain.new_findings = std::nullopt;
  EXPECT_TRUE(render("text", plain).ends_with("incomplete, 4 finding(s)\n"));
}

// Known findings are left out and summed up in one notice, so a pull request is annotated only
// with what it adds.
TEST(BaselineFormatsTest, GithubAnnotatesOnlyNewFindingsAndCountsTheKnown) {
  struct Case {
    const char* name;
    std::vector<bool> new_flags;
    std::string expected;
  };
  // Priority "must" becomes an ::error and "should" a ::warning. A missing stage has no source
  // position of its own and points at the requirement's line in zandrel.toml; the undeclared id
  // points at its tag.
  const std::string a_doc =
      "::error file=zandrel.toml,line=1,title=missing_stage REQ-A-001 stage=doc::"
      "Requirement is missing documentation evidence\n";
  const std::string a_impl =
      "::error file=zandrel.toml,line=1,title=missing_stage REQ-A-001 stage=impl::"
      "Requirement is missing implementation evidence\n";
  const std::string z =
      "::error file=src/ghost.rs,line=7,title=undeclared_id REQ-Z-999::"
      "Tag references an ID not declared in the manifest\n";
  const std::string b_doc =
      "::warning file=zandrel.toml,line=6,title=missing_stage REQ-B-001 stage=doc::"
      "Requirement is missing documentation evidence\n";
  // The summary counts the whole run: it says 4 findings even where the case shows none of them.
  const std::string counts = "2 requirement(s), 0 complete, 2 incomplete, 4 finding(s)\n";
  // Errors come before warnings, so when all are new, finding 3 (z) is printed ahead of finding 2
  // (b_doc). With nothing known there is no notice line at all, not one that says 0. In the second
  // case findings 0 and 3 are known, which gives the 2 in the notice.
  const Case cases[] = {
      {"all new", {true, true, true, true}, a_doc + a_impl + z + b_doc + counts},
      {"some known",
       {false, true, true, false},
       a_impl + b_doc + "::notice::2 known finding(s) in the baseline are not shown\n" + counts},
      {"all known",
       {false, false, false, false},
       "::notice::4 known finding(s) in the baseline are not shown\n" + counts},
  };
  const BaselineExample example;
  // A fixed finding is passed with each case, and the expected text has no trace of it.
  for (const Case& c : cases) {
    // Fixed baseline findings change nothing here.
    EXPECT_EQ(render_github(example.context(
                  c.new_flags, GateVerdict::Fail,
                  {FindingKey{"parse_error", std::nullopt, std::nullopt, std::nullopt}})),
              c.expected)
        << c.name;
  }
}

// A requirement is one test case however many gaps it has, so 2 requirements and 1 undeclared id
// make the 3 tests in the header. REQ-A-001 has two known gaps and becomes a single skipped case
// that lists both; REQ-B-001 has a new one and fails. Skipped keeps a known gap visible in the
// test report without turning it red.
TEST(BaselineFormatsTest, JunitSkipsCasesThatFailOnlyByKnownFindings) {
  const BaselineExample example;
  EXPECT_EQ(
      render_junit(example.context({false, false, true, false}, GateVerdict::Fail)),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"zandrel check\" tests=\"3\" failures=\"1\" errors=\"0\">\n"
      "  <testsuite name=\"requirements\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"1\">\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-A-001\">\n"
      "      <skipped message=\"known in the baseline base.json: missing stages: doc, impl\">"
      "REQ-A-001 \u2014 Alpha\n"
      "[must] missing_stage REQ-A-001 stage=doc \u2014 Requirement is missing documentation "
      "evidence\n"
      "[must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing implementation "
      "evidence</skipped>\n"
      "    </testcase>\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-B-001\">\n"
      "      <failure type=\"missing_stage\" message=\"missing stage: doc\">REQ-B-001\n"
      "[should] missing_stage REQ-B-001 stage=doc \u2014 Requirement is missing documentation "
      "evidence</failure>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "  <testsuite name=\"findings\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"1\">\n"
      "    <testcase classname=\"zandrel.findings\" name=\"undeclared_id REQ-Z-999 "
      "src/ghost.rs:7\" file=\"src/ghost.rs\">\n"
      "      <skipped message=\"known in the baseline base.json: Tag references an ID not "
      "declared in the manifest\">[must] undeclared_id REQ-Z-999 src/ghost.rs:7 \u2014 Tag "
      "references an ID not declared in the manifest</skipped>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
}

// One new finding is enough to fail the case it belongs to; a skip requires that all findings of
// the case are known.
TEST(BaselineFormatsTest, JunitCaseFailsWhenAnyOfItsFindingsIsNew) {
  struct Case {
    std::vector<bool> new_flags;
    std::string requirements_counts;  // failures and skipped of the suite
    std::string findings_counts;
  };
  // Findings 0 and 1 share a test case, 2 and 3 have one each. With {true, false, false, false},
  // REQ-A-001 fails by its first gap and REQ-B-001 is skipped, giving 1 failure and 1 skip in the
  // first suite, while the undeclared id is skipped in the second.
  const Case cases[] = {
      {{true, true, true, true},
       "failures=\"2\" errors=\"0\" skipped=\"0\"",
       "failures=\"1\" errors=\"0\" skipped=\"0\""},
      // REQ-A-001 has one known and one new gap: it fails.
      {{false, true, false, true},
       "failures=\"1\" errors=\"0\" skipped=\"1\"",
       "failures=\"1\" errors=\"0\" skipped=\"0\""},
      {{true, false, false, false},
       "failures=\"1\" errors=\"0\" skipped=\"1\"",
       "failures=\"0\" errors=\"0\" skipped=\"1\""},
      {{false, false, false, false},
       "failures=\"0\" errors=\"0\" skipped=\"2\"",
       "failures=\"0\" errors=\"0\" skipped=\"1\""},
  };
  const BaselineExample example;
  for (const Case& c : cases) {
    const std::string document = render_junit(example.context(c.new_flags, GateVerdict::Fail));
    // The search text runs through to the closing ">", so the counts must match exactly and no
    // further attribute may follow them.
    EXPECT_NE(document.find("<testsuite name=\"requirements\" tests=\"2\" " +
                            c.requirements_counts + ">"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("<testsuite name=\"findings\" tests=\"1\" " + c.findings_counts + ">"),
              std::string::npos)
        << document;
    // REQ-A-001 owns exactly the first two flags. Comparing for equality checks both directions: a
    // failure element must be there when either is new and must be absent when both are known.
    const bool a_new = c.new_flags[0] || c.new_flags[1];
    EXPECT_EQ(document.find("name=\"REQ-A-001\">\n      <failure") != std::string::npos, a_new)
        << document;
  }
}

// Returns a copy of the results, as the parsed document is a temporary. The ordered type keeps the
// keys as they were written; the plain json type would sort them, and the comparisons with dump()
// would no longer match.
nlohmann::ordered_json sarif_results(const ReportContext& context) {
  return nlohmann::ordered_json::parse(render_sarif(context))["runs"][0]["results"];
}

// States run parallel to the results: first the findings of this run, "new" or "unchanged" by
// their flag, then one "absent" result for each fixed baseline finding.
TEST(BaselineFormatsTest, SarifStatesEachResultAndAddsTheAbsentOnes) {
  struct Case {
    const char* name;
    std::vector<bool> new_flags;
    std::vector<FindingKey> fixed;
    std::vector<std::string> states;  // baselineState of each result, in order
  };
  // A key holds code, requirement id, stage and path, in that order, with std::nullopt for a part
  // the finding does not have. It carries no line.
  const FindingKey gone_stage{"missing_stage", "REQ-B-001", "impl", std::nullopt};
  const FindingKey gone_tag{"parse_error", std::nullopt, std::nullopt, "src/old.rs"};
  // The last case passes the parse error before the missing stage. The expected states alone do
  // not tell those two apart; they show that both come after the four current results.
  const Case cases[] = {
      {"all new", {true, true, true, true}, {}, {"new", "new", "new", "new"}},
      {"mixed", {false, true, false, true}, {}, {"unchanged", "new", "unchanged", "new"}},
      {"fixed ones follow, in baseline order",
       {false, false, false, false},
       {gone_tag, gone_stage},
       {"unchanged", "unchanged", "unchanged", "unchanged", "absent", "absent"}},
  };
  const BaselineExample example;
  for (const Case& c : cases) {
    const nlohmann::ordered_json results =
        sarif_results(example.context(c.new_flags, GateVerdict::Fail, c.fixed));
    std::vector<std::string> states;
    // A result without the property yields "" here and so shows up as a readable mismatch in the
    // comparison instead of throwing.
    for (const nlohmann::ordered_json& result : results)
      states.push_back(result.value("baselineState", ""));
    EXPECT_EQ(states, c.states) << c.name;
  }
}

// SARIF consumers read a result as a problem unless told otherwise, so a fixed finding is written
// with kind "pass" and level "none".
TEST(BaselineFormatsTest, SarifAbsentResultIsAPassWhereTheFindingWas) {
  const BaselineExample example;
  const nlohmann::ordered_json results = sarif_results(
      example.context({true, true, true, true}, GateVerdict::Fail,
                      {FindingKey{"missing_stage", "REQ-B-001", "impl", std::nullopt},
                       FindingKey{"parse_error", std::nullopt, std::nullopt, "src/old.rs"},
                       // A code this version has no rule for: no ruleIndex.
                       FindingKey{"retired_code", "REQ-Q-001", std::nullopt, std::nullopt}}));
  // The four current findings fill positions 0 to 3, so the fixed ones are 4 to 6; the size is
  // asserted before they are indexed.
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[4].dump(),
            R"({"ruleId":"missing_stage","ruleIndex":0,"kind":"pass","level":"none",)"
            R"("message":{"text":"Fixed since the baseline: missing_stage REQ-B-001 stage=impl."},)"
            R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"zandrel.toml"},)"
            R"("region":{"startLine":6}}}],"baselineState":"absent"})");
  // Here the key has a path, which is used as the location. The key stores no line, and the region
  // starts at 1.
  EXPECT_EQ(results[5].dump(),
            R"({"ruleId":"parse_error","ruleIndex":1,"kind":"pass","level":"none",)"
            R"("message":{"text":"Fixed since the baseline: parse_error in src/old.rs."},)"
            R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/old.rs"},)"
            R"("region":{"startLine":1}}}],"baselineState":"absent"})");
  EXPECT_EQ(results[6].dump(),
            R"({"ruleId":"retired_code","kind":"pass","level":"none",)"
            R"("message":{"text":"Fixed since the baseline: retired_code REQ-Q-001."},)"
            R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"zandrel.toml"},)"
            R"("region":{"startLine":1}}}],"baselineState":"absent"})");
}

// A fixed finding is supplied on purpose. Without a baseline it must be ignored, so there are 4
// results and not 5.
TEST(BaselineFormatsTest, SarifWithoutBaselineHasNoStates) {
  const BaselineExample example;
  ReportContext context =
      example.context({}, GateVerdict::ReportOnly,
                      {FindingKey{"parse_error", std::nullopt, std::nullopt, std::nullopt}});
  // Clears the empty flag list that context() stored, which would count as a baseline.
  context.new_findings = std::nullopt;
  const nlohmann::ordered_json results = sarif_results(context);
  ASSERT_EQ(results.size(), 4u);
  for (const nlohmann::ordered_json& result : results)
    EXPECT_FALSE(result.contains("baselineState"));
}

// Relies on the heading being followed by a blank line: the first "\n\n" ends it, and adding 2
// steps over both newlines. For "# T\n\nX\nY" the start is 5, the next newline is at 6, and the
// result is "X".
std::string first_line_after_heading(const std::string& markdown) {
  const size_t start = markdown.find("\n\n") + 2;
  return markdown.substr(start, markdown.find('\n', start) - start);
}

// The icon and the opening word follow the verdict that was passed in, while the count of new
// findings follows the flags; the two are independent.
TEST(BaselineFormatsTest, MarkdownVerdictIsTheGates) {
  struct Case {
    std::optional<std::vector<bool>> new_flags;
    std::optional<GateVerdict> verdict;
    std::string line;
  };
  // The first two rows each have one new finding and differ in the verdict, so the count cannot be
  // what decides pass or fail. Without flags the "new since the baseline" part is dropped. In the
  // last row the line has a cross but no verdict word.
  const Case cases[] = {
      {std::vector<bool>{false, false, true, false}, GateVerdict::Pass,
       "\u2705 **Pass: 0 of 2 requirements complete; 4 findings, 1 new since the baseline.**"},
      {std::vector<bool>{false, true, false, false}, GateVerdict::Fail,
       "\u274C **Fail: 0 of 2 requirements complete; 4 findings, 1 new since the baseline.**"},
      {std::vector<bool>{true, true, true, true}, GateVerdict::ReportOnly,
       "\u2139\uFE0F **Report only: 0 of 2 requirements complete; 4 findings, 4 new since the "
       "baseline.**"},
      // --fail-on never without a baseline.
      {std::nullopt, GateVerdict::ReportOnly,
       "\u2139\uFE0F **Report only: 0 of 2 requirements complete; 4 findings.**"},
      // No verdict from the gate: judged from the findings, as before.
      {std::nullopt, std::nullopt, "\u274C **0 of 2 requirements complete; 4 findings.**"},
  };
  const BaselineExample example;
  for (const Case& c : cases) {
    // The flags are set separately because context() takes a plain list and cannot express "no
    // baseline", which the last two rows need.
    ReportContext context = example.context({}, c.verdict);
    context.new_findings = c.new_flags;
    EXPECT_EQ(first_line_after_heading(render_markdown(context)), c.line);
  }
}

// The page data must repeat the gate's decision, not one recomputed from the findings.
TEST(BaselineFormatsTest, HtmlDataCarriesTheGatesVerdict) {
  struct Case {
    std::optional<GateVerdict> verdict;
    std::string summary;
  };
  // Each expected text ends with the closing brace. In the last row that brace directly after
  // "newFindings":1 proves the verdict key is left out, not written as null or as an empty string.
  const Case cases[] = {
      {GateVerdict::Pass, R"("summary":{"requirements":2,"complete":0,"incomplete":2,"findings":4,)"
                          R"("newFindings":1,"verdict":"pass"})"},
      {GateVerdict::Fail, R"("summary":{"requirements":2,"complete":0,"incomplete":2,"findings":4,)"
                          R"("newFindings":1,"verdict":"fail"})"},
      {GateVerdict::ReportOnly,
       R"("summary":{"requirements":2,"complete":0,"incomplete":2,"findings":4,)"
       R"("newFindings":1,"verdict":"report only"})"},
      {std::nullopt, R"("summary":{"requirements":2,"complete":0,"incomplete":2,"findings":4,)"
                     R"("newFindings":1})"},
  };
  const BaselineExample example;
  for (const Case& c : cases) {
    // The same single flag is used for each row, so newFindings stays 1 and only the verdict
    // varies.
    const std::string data =
        render_html_data(example.context({false, false, true, false}, c.verdict));
    // Searches for the summary as a fragment, so the rest of the data can change without touching
    // this test; the order of the keys inside the summary still matters.
    EXPECT_NE(data.find(c.summary), std::string::npos) << data;
  }
}

}  // namespace
}  // namespace zandrel
