// GitHub workflow commands for the check report: severity order, anchors,
// escaping, and the closing counts line.
#include "output/github.h"

#include <gtest/gtest.h>

#include "output/check_report_example.h"

namespace zandrel {
namespace {

using testing::CheckReportExample;

// Renders check reports as GitHub workflow commands, one error, warning or notice line per finding
// followed by the counts line, and compares them with literal text. Reports come from the shared
// example, from build_trace, or are filled by hand and paired with a manifest through this helper.
// The context refers to both, so they have to live until the render call returns. The two escaping
// functions are tested alone first, then within whole commands.
std::string github_of(const TraceReport& report, const Manifest& manifest) {
  return render_github(ReportContext{.report = report, .manifest = manifest, .tool_version = ""});
}

// [unit->ZR-FORMAT-GITHUB-001]
TEST(GithubFormat, ExampleMustFirstThenShouldThenCould) {
  const CheckReportExample example;
  EXPECT_EQ(render_github(example.context()),
            "::error file=src/ghost.rs,line=7,title=undeclared_id REQ-Z-999::"
            "Tag references an ID not declared in the manifest\n"
            "::warning file=zandrel.toml,line=6,title=missing_stage REQ-B-001 stage=doc::"
            "Requirement is missing documentation evidence\n"
            "::notice file=zandrel.toml,line=1,title=missing_stage REQ-A-001 stage=impl::"
            "Requirement is missing implementation evidence\n"
            "2 requirement(s), 0 complete, 2 incomplete, 3 finding(s)\n");
}

TEST(GithubFormat, CleanReportIsTheCountsLineAlone) {
  // A requirement with no required stages is complete without evidence.
  const Manifest manifest = testing::manifest_with({testing::requirement("REQ-A-001", {})});
  const TraceReport report = build_trace(manifest, ScanResult{});
  EXPECT_EQ(github_of(report, manifest),
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n");
}

TEST(GithubFormat, EachSeverityKeepsReportOrder) {
  const Manifest manifest = testing::manifest_with({});
  TraceReport report;
  // Severities alternate so that grouping has to be stable: a could, b must, c could, d must comes
  // out as b, d, a, c. The manifest is empty, hence 0 requirements beside 4 findings.
  for (const auto& [path, severity] : std::vector<std::pair<std::string, Priority>>{
           {"a.md", Priority::Could},
           {"b.md", Priority::Must},
           {"c.md", Priority::Could},
           {"d.md", Priority::Must},
       }) {
    // Built whole rather than field by field: g++ 12 at -O2 warns falsely
    // (-Wrestrict) inside libstdc++ on the one-letter assignment.
    report.findings.push_back(Finding{.code = std::string(CODE_PARSE_ERROR),
                                      .severity = severity,
                                      .requirement_id = std::nullopt,
                                      .stage = std::nullopt,
                                      .criterion = std::nullopt,
                                      .path = path,
                                      .line = 1,
                                      .suggested_revision = std::nullopt,
                                      .message = "m"});
  }
  EXPECT_EQ(github_of(report, manifest),
            "::error file=b.md,line=1,title=parse_error::m\n"
            "::error file=d.md,line=1,title=parse_error::m\n"
            "::notice file=a.md,line=1,title=parse_error::m\n"
            "::notice file=c.md,line=1,title=parse_error::m\n"
            "0 requirement(s), 0 complete, 0 incomplete, 4 finding(s)\n");
}

TEST(GithubEscaping, MessageAndPropertyRules) {
  struct Case {
    std::string_view text;
    std::string_view data;      // as a message
    std::string_view property;  // as a property value
  };
  // The percent sign must be escaped too, and not after the others: a line feed already turned
  // into %0A would become %250A. Literal "%0A" does become %250A, so it decodes back to the same
  // text. Colon and comma are escaped in property values alone, where they act as separators. Tab
  // and \x01 pass through both functions; showing them as visible escapes is a separate step of
  // render_github.
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"100%", "100%25", "100%25"},
      {"%0A is not a line break", "%250A is not a line break", "%250A is not a line break"},
      {"two\nlines", "two%0Alines", "two%0Alines"},
      {"crlf\r\n", "crlf%0D%0A", "crlf%0D%0A"},
      {"a::b", "a::b", "a%3A%3Ab"},
      {"x,line=9", "x,line=9", "x%2Cline=9"},
      {"caf\u00e9 \u2014 \"q\" <a> \\", "caf\u00e9 \u2014 \"q\" <a> \\",
       "caf\u00e9 \u2014 \"q\" <a> \\"},
      {"tab\tand\x01", "tab\tand\x01", "tab\tand\x01"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_workflow_data(c.text), c.data) << c.text;
    EXPECT_EQ(escape_workflow_property(c.text), c.property) << c.text;
  }
}

// A finding whose path, id and message hold every character the commands
// treat specially still makes exactly one command line.
// [unit->ZR-FORMAT-GITHUB-001]
TEST(GithubFormat, HostileFindingStaysOneCommand) {
  const Manifest manifest = testing::manifest_with({});
  TraceReport report;
  // Severity is left at its default, which renders as ::error.
  Finding f;
  f.code = std::string(CODE_UNDECLARED_ID);
  f.requirement_id = "REQ-A,B:C";
  // Traced through the property rules: the comma gives %2C, the colon %3A, %20 turns into %2520
  // and the line feed into %0A. A raw comma would start another property, and a raw line feed
  // would end the command.
  f.path = "dir,1/we:ird%20\n.rs";
  f.line = 12;
  // In the message the colon stays, while the line feed, percent sign and carriage return become
  // %0A, %25 and %0D.
  f.message = "first line\nsecond: 100%\r";
  report.findings.push_back(f);
  EXPECT_EQ(github_of(report, manifest),
            "::error file=dir%2C1/we%3Aird%2520%0A.rs,line=12,"
            "title=undeclared_id REQ-A%2CB%3AC::first line%0Asecond: 100%25%0D\n"
            "0 requirement(s), 0 complete, 0 incomplete, 1 finding(s)\n");
}

// ---- Regression cases ------------------------------------------------------

// Annotation texts passed terminal escapes, bidirectional controls and line
// separators through; they are shown as escapes now, in each part of the
// command, while line breaks keep the command's own escaping.
TEST(GithubRegression, ControlCharactersInAnnotationsAreShownAsEscapes) {
  const Manifest manifest = testing::manifest_with({});
  struct Case {
    std::string id;
    std::string path;
    std::string message;
    std::string command;
  };
  const Case cases[] = {
      {"REQ-A-001\x1b[8m", "a\x1b]0;t\x07.rs", "m\x1b[2J\n\u202eevil",
       "::error file=a\\x1b]0;t\\x07.rs,line=3,title=undeclared_id REQ-A-001\\x1b[8m::"
       "m\\x1b[2J%0A\\u202eevil\n"},
      {"REQ-A-001", "b\u2066.rs", "tab\there\u2028del\x7f \xc2\x9b \xff",
       "::error file=b\\u2066.rs,line=3,title=undeclared_id REQ-A-001::"
       "tab\\x09here\\u2028del\\x7f \\u009b \\xff\n"},
  };
  for (const Case& c : cases) {
    // A new report for each case keeps the count at 1 finding.
    TraceReport report;
    Finding f;
    f.code = std::string(CODE_UNDECLARED_ID);
    f.requirement_id = c.id;
    f.path = c.path;
    f.line = 3;
    f.message = c.message;
    report.findings.push_back(f);
    EXPECT_EQ(github_of(report, manifest),
              c.command + "0 requirement(s), 0 complete, 0 incomplete, 1 finding(s)\n")
        << c.message;
  }
}

TEST(GithubRegression, FileLevelAndRootFindings) {
  const Manifest manifest = testing::manifest_with({});
  TraceReport report;
  Finding unreadable;
  unreadable.code = std::string(CODE_SCAN_ERROR);
  // No line is set, so the command carries line=1, and the leading "./" is dropped from the path.
  unreadable.path = "./src/locked.rs";
  unreadable.message = "Permission denied (os error 13)";
  report.findings.push_back(unreadable);
  Finding root = unreadable;
  root.path = ".";
  root.message = "Too many open files (os error 24)";
  report.findings.push_back(root);
  EXPECT_EQ(github_of(report, manifest),
            "::error file=src/locked.rs,line=1,title=scan_error::Permission denied (os error 13)\n"
            "::error file=zandrel.toml,line=1,title=scan_error::Too many open files (os error 24)\n"
            "0 requirement(s), 0 complete, 0 incomplete, 2 finding(s)\n");
}

}  // namespace
}  // namespace zandrel
