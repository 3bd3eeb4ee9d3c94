// The HTML report: the data the page reads, byte for byte; the page around
// it; and the rules that keep repository text from ever becoming markup.
// What the page does with the data is tested in a real browser
// (tests/web/report_test.js).
#include "output/html.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "output/web_assets.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// Each search resumes one character after the start of the last match, so overlapping matches
// count separately: "aa" is found twice in "aaa". An empty part matches at every position
// including the end, which gives size() + 1. A page file that came back empty would therefore fail
// the checks below that expect exactly one copy.
size_t count_of(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// REQ-A-001 (Alpha, FR, should; doc tagged, qc signed off) is complete;
// REQ-B-001 (no title or type, could; doc tagged in the same file as A,
// impl missing; declared on line 7) is not; a tag names the undeclared
// REQ-Z-999.
Manifest two_requirement_manifest() {
  Requirement a = requirement("REQ-A-001", {"doc", "qc"}, Priority::Should);
  a.title = "Alpha";
  a.req_type = "FR";
  // The qc evidence for REQ-A-001 comes from this sign-off and not from a tag. Its URL is what the
  // expected data shows in the qc slot.
  Signoff signoff;
  signoff.requirement = "REQ-A-001";
  signoff.stage = "qc";
  signoff.url = "https://qa.example.com/r/1";
  Requirement b = requirement("REQ-B-001", {"doc", "impl"}, Priority::Could);
  b.line = 7;
  // B is passed before A on purpose: the expected data lists REQ-A-001 first, so the exact
  // comparison also pins the order of the rows.
  Manifest m = manifest_with({b, a}, {"qc"}, {signoff});
  // Index 0 exists only because "qc" was passed as a custom stage just above.
  m.custom_stages[0].description = "QC sign-off";
  m.types = {{"FR", "Functional"}};
  return m;
}

ScanResult two_requirement_scan() {
  ScanResult scan;
  // The two hits in a.md share one entry of the "paths" table and refer to it by index, as [0,1]
  // and [0,9]. The hit on the undeclared ID adds nothing to that table; z.rs appears only as text
  // in its finding.
  scan.hits = {hit("doc", "REQ-A-001", "a.md", 1), hit("doc", "REQ-B-001", "a.md", 9),
               hit("impl", "REQ-Z-999", "z.rs", 4)};
  return scan;
}

TEST(HtmlDataTest, TwoRequirementReportWithEveryOptionalPart) {
  const Manifest manifest = two_requirement_manifest();
  const TraceReport report = build_trace(manifest, two_requirement_scan());
  ReportContext context{.report = report, .manifest = manifest, .tool_version = "1.2.3"};
  context.title = "demo";
  context.link_template = "https://git.example.com/{path}#L{line}";
  context.revision = SourceRevision{.commit = "0123abcd", .dirty = true};
  // One flag per finding, in the order the report lists them: missing_stage is old and
  // undeclared_id is new. They become the last value of each finding row, 0 and 1, and give
  // "newFindings":1.
  context.new_findings = std::vector<bool>{false, true};
  // Requirement rows are positional. For REQ-A-001, 0 is the index into "types", 1 is the priority
  // Should, and [0,4] are the required stages doc and qc as indexes into "stages". Then comes one
  // evidence list per stage, five here: path index and line for tags, URLs for sign-offs.
  // REQ-B-001 has no type, which is written as -1. Changing any position means changing the script
  // that reads it.
  EXPECT_EQ(
      render_html_data(context),
      R"({"format":1,"title":"demo","version":"1.2.3","commit":"0123abcd","dirty":true,)"
      R"("linkTemplate":"https://git.example.com/{path}#L{line}",)"
      R"("summary":{"requirements":2,"complete":1,"incomplete":1,"findings":2,"newFindings":1},)"
      R"("stages":[["doc","documentation"],["impl","implementation"],["unit","unit test"],)"
      R"(["int","integration test"],["qc","QC sign-off"]],)"
      R"("types":[["FR","Functional"]],"paths":["a.md"],)"
      R"("requirements":[["REQ-A-001","Alpha",0,1,[0,4],[[0,1],[],[],[],["https://qa.example.com/r/1"]]],)"
      R"(["REQ-B-001","",-1,2,[0,1],[[0,9],[],[],[],[]]]],)"
      R"("findings":[["missing_stage",2,"REQ-B-001","impl","zandrel.toml",7,)"
      R"("Requirement is missing implementation evidence","","",0],)"
      R"(["undeclared_id",0,"REQ-Z-999","","z.rs",4,)"
      R"("Tag references an ID not declared in the manifest","","",1]]})");
}

// Optional parts that were not set have no key at all: commit, dirty, linkTemplate and newFindings
// are absent, not null or zero. Lists behave differently and stay present as []. The title falls
// back to "zandrel report", and the four built-in stages are listed even for an empty manifest.
TEST(HtmlDataTest, LeavesOutWhatTheRunDidNotGather) {
  const Manifest manifest = manifest_with({});
  const TraceReport report = build_trace(manifest, ScanResult{});
  const ReportContext context{.report = report, .manifest = manifest, .tool_version = "0.1.0"};
  EXPECT_EQ(
      render_html_data(context),
      R"({"format":1,"title":"zandrel report","version":"0.1.0",)"
      R"("summary":{"requirements":0,"complete":0,"incomplete":0,"findings":0},)"
      R"("stages":[["doc","documentation"],["impl","implementation"],["unit","unit test"],)"
      R"(["int","integration test"]],"types":[],"paths":[],"requirements":[],"findings":[]})");
}

TEST(HtmlDataTest, TypesTheManifestDoesNotDescribeFollowTheDeclaredOnes) {
  Requirement a = requirement("REQ-A-001", {});
  a.req_type = "ZZ";
  Requirement b = requirement("REQ-B-001", {});
  b.req_type = "AA";
  Manifest manifest = manifest_with({a, b});
  // FR is described but used by no requirement, and still takes index 0. ZZ gets 1, and the
  // undescribed AA is appended as 2 with an empty description. Sorting by name would put AA first
  // and break the indexes checked below. A description of nullopt is also written as "".
  manifest.types = {{"FR", std::nullopt}, {"ZZ", "Last"}};
  const TraceReport report = build_trace(manifest, ScanResult{});
  const ReportContext context{.report = report, .manifest = manifest, .tool_version = "0"};
  const std::string data = render_html_data(context);
  EXPECT_NE(data.find(R"("types":[["FR",""],["ZZ","Last"],["AA",""]])"), std::string::npos) << data;
  EXPECT_NE(data.find(R"(["REQ-A-001","",1,0,[],)"), std::string::npos) << data;
  EXPECT_NE(data.find(R"(["REQ-B-001","",2,0,[],)"), std::string::npos) << data;
}

TEST(HtmlDataTest, StringsAreJsonThatCannotCloseTheElement) {
  struct Case {
    std::string_view title;
    std::string_view written;
  };
  const Case cases[] = {
      {"</script><script>alert(1)</script>",
       R"(\u003c/script>\u003cscript>alert(1)\u003c/script>)"},
      {"<!--", R"(\u003c!--)"},
      {"say \"hi\" \\ bye", R"(say \"hi\" \\ bye)"},
      {"tab\tline\nreturn\r", R"(tab\tline\nreturn\r)"},
      {std::string_view("\x01\x1f\x7f", 3), R"(\u0001\u001f)"
                                            "\x7f"},
      {"caf\xc3\xa9 \xe2\x80\xa8 / & >", "caf\xc3\xa9 \xe2\x80\xa8 / & >"},
      {"\"onerror=alert(1) x=\"", R"(\"onerror=alert(1) x=\")"},
  };
  const Manifest manifest = manifest_with({});
  const TraceReport report = build_trace(manifest, ScanResult{});
  for (const Case& c : cases) {
    ReportContext context{.report = report, .manifest = manifest, .tool_version = "0"};
    context.title = std::string(c.title);
    // The expected prefix runs on to the "version" key, so it covers the title's closing quote.
    // Extra or unescaped text after the title would fail here too.
    const std::string expected =
        R"({"format":1,"title":")" + std::string(c.written) + R"(","version")";
    EXPECT_EQ(render_html_data(context).substr(0, expected.size()), expected) << c.title;
  }
}

TEST(HtmlEscapeTest, ReplacesTheFiveSignificantCharacters) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  // The "</title><script>" row also guards the order of replacement: escaping "&" after "<" would
  // turn "&lt;" into "&amp;lt;". Bytes above ASCII pass through unchanged.
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a & b", "a &amp; b"},
      {"</title><script>", "&lt;/title&gt;&lt;script&gt;"},
      {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_html(c.text), c.escaped) << c.text;
}

// [unit->ZR-FORMAT-HTML-001]
TEST(HtmlPageTest, HoldsTheDataAndThePageFilesOnce) {
  const Manifest manifest = two_requirement_manifest();
  const TraceReport report = build_trace(manifest, two_requirement_scan());
  ReportContext context{.report = report, .manifest = manifest, .tool_version = "1.2.3"};
  // The ampersand shows that the title is written in two ways: as &amp; in the title element, and
  // as a plain "&" inside the JSON, which is embedded exactly as render_html_data returns it.
  context.title = "demo & co";
  const std::string page = render_html(context);
  // The doctype and its line feed are 16 bytes. It has to come first, or browsers may fall back to
  // quirks mode.
  EXPECT_EQ(page.substr(0, 16), "<!DOCTYPE html>\n");
  EXPECT_EQ(count_of(page, "<title>demo &amp; co</title>"), 1u);
  EXPECT_EQ(count_of(page, "<script type=\"application/json\" id=\"report-data\">" +
                               render_html_data(context) + "</script>"),
            1u);
  EXPECT_EQ(count_of(page, web_report_css()), 1u);
  EXPECT_EQ(count_of(page, web_report_model_js()), 1u);
  EXPECT_EQ(count_of(page, web_report_waivers_js()), 1u);
  EXPECT_EQ(count_of(page, web_report_js()), 1u);
  // A leftover "{{" would mean that a marker in the skeleton was not filled.
  EXPECT_EQ(count_of(page, "{{"), 0u);
  EXPECT_EQ(page, render_html(context)) << "the same report gives the same bytes";
}

// The one way a repository could inject markup is text that ends an element
// early. Hostile titles, paths, URLs and messages leave the page with exactly
// its own two scripts and its own title.
// [unit->ZR-FORMAT-HTML-001]
TEST(HtmlPageTest, HostileTextNeverClosesAnElement) {
  // This one string tries to close the script and title elements, to open a comment and to break
  // out of a quoted attribute. It goes into the requirement title, sign-off URL, type description,
  // tag path, parse error path, page title and link template.
  const std::string hostile = "</script><script>alert(1)</script>\"onerror=alert(1) </title><!--";
  Requirement a = requirement("REQ-A-001", {"doc", "impl"});
  a.title = hostile;
  a.req_type = "FR";
  Signoff signoff;
  signoff.requirement = "REQ-A-001";
  signoff.stage = "impl";
  signoff.url = "javascript:alert(1)//" + hostile;
  Manifest manifest = manifest_with({a}, {}, {signoff});
  manifest.types = {{"FR", hostile}};
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "docs/" + hostile + ".md", 3)};
  scan.parse_errors = {TagParseError{hostile + ".rs", 2}};
  const TraceReport report = build_trace(manifest, scan);
  ReportContext context{.report = report, .manifest = manifest, .tool_version = "1"};
  context.title = hostile;
  context.link_template = "https://h.example/" + hostile + "{path}";
  const std::string page = render_html(context);
  // The tag is counted without its closing ">", so a script tag with attributes is counted as
  // well, as the page's own data element is.
  EXPECT_EQ(count_of(page, "<script"), 2u);
  EXPECT_EQ(count_of(page, "</script"), 2u);
  EXPECT_EQ(count_of(page, "<title>"), 1u);
  EXPECT_EQ(count_of(page, "</title>"), 1u);
  // Inside a script element "<!--" changes how the HTML parser looks for the closing tag, so it
  // must be absent from the whole page. This also bars HTML comments from the page's own files.
  EXPECT_EQ(count_of(page, "<!--"), 0u);
  const std::string data = render_html_data(context);
  // Stronger than the counts above: with no "<" anywhere in the data, no tag or comment can begin
  // there.
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
}

// The page's own files: every marker the renderer fills, no way for the
// script to turn data into markup, and nothing that would fetch anything.
TEST(HtmlPageTest, PageFilesKeepTheirPromises) {
  const std::string_view skeleton = web_report_html();
  for (const std::string_view marker :
       {"{{title}}", "{{style}}", "{{data}}", "{{model}}", "{{waivers}}", "{{script}}"}) {
    EXPECT_EQ(count_of(skeleton, marker), 1u) << marker;
  }
  // These are plain, case-sensitive text searches. "function(" is allowed while "Function(" is
  // not, and even a mention in a script comment fails the test. "</script" is on the list because
  // the scripts are placed inline, where it would end the element early.
  for (const std::string_view script :
       {web_report_model_js(), web_report_waivers_js(), web_report_js()}) {
    for (const std::string_view sink :
         {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "Function(",
          "setAttribute('href'", "fetch(", "XMLHttpRequest", "import(", "</script"}) {
      EXPECT_EQ(count_of(script, sink), 0u) << sink;
    }
  }
  // The stylesheet is placed inline too, so "</style" would cut it short.
  EXPECT_EQ(count_of(web_report_css(), "</style"), 0u);
  for (const std::string_view fetcher : {"url(", "@import", "@font-face"}) {
    EXPECT_EQ(count_of(web_report_css(), fetcher), 0u) << fetcher;
  }
  for (const std::string_view fetcher : {" src=", "<link", "http://", "https://"}) {
    EXPECT_EQ(count_of(skeleton, fetcher), 0u) << fetcher;
  }
  // Only the start of the policy is pinned: default-src 'none' denies every kind of load that a
  // later directive does not allow. What follows the semicolon is not checked here.
  EXPECT_EQ(count_of(skeleton, "Content-Security-Policy\" content=\"default-src 'none';"), 1u);
}

}  // namespace
}  // namespace zandrel
