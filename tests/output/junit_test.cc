// The JUnit document: exact bytes on the examples, what fails and why, unique
// test names, and escaping that keeps the XML well-formed. A real XML parser
// reads the command's output on a hostile repository in
// junit_wellformed_test.py.
#include "output/junit.h"

#include <gtest/gtest.h>

#include "output/format_examples.h"

namespace zandrel {
namespace {

using testing::FormatExample;
using testing::incomplete_example;
using testing::two_requirement_example;

TEST(JunitTest, TwoRequirementExamplePassesEveryCase) {
  const FormatExample example = two_requirement_example();
  EXPECT_EQ(
      render_junit(example.context()),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"zandrel check\" tests=\"2\" failures=\"0\" errors=\"0\">\n"
      "  <testsuite name=\"requirements\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-A-001\"/>\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-B-001\"/>\n"
      "  </testsuite>\n"
      "  <testsuite name=\"findings\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\"/>\n"
      "</testsuites>\n");
}

// [unit->ZR-FORMAT-JUNIT-001]
TEST(JunitTest, IncompleteRequirementsFailAndOtherFindingsAreCasesOfTheirOwn) {
  const FormatExample example = incomplete_example();
  EXPECT_EQ(
      render_junit(example.context()),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"zandrel check\" tests=\"6\" failures=\"5\" errors=\"0\">\n"
      "  <testsuite name=\"requirements\" tests=\"3\" failures=\"2\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-A-001\">\n"
      "      <failure type=\"missing_stage\" message=\"missing stage: impl\">REQ-A-001 \u2014 "
      "Alpha\n"
      "[must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing implementation "
      "evidence</failure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-B-001\">\n"
      "      <failure type=\"missing_stage\" message=\"missing stages: impl, unit\">REQ-B-001\n"
      "[should] missing_stage REQ-B-001 stage=impl \u2014 Requirement is missing implementation "
      "evidence\n"
      "[should] missing_stage REQ-B-001 stage=unit \u2014 Requirement is missing unit test "
      "evidence</failure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-C-001\"/>\n"
      "  </testsuite>\n"
      "  <testsuite name=\"findings\" tests=\"3\" failures=\"3\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"zandrel.findings\" name=\"parse_error bad.md:1\" "
      "file=\"bad.md\">\n"
      "      <failure type=\"parse_error\" message=\"Tag-shaped token does not match "
      "[stage-&gt;REQ-ID]\">[must] parse_error bad.md:1 \u2014 Tag-shaped token does not match "
      "[stage-&gt;REQ-ID]</failure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"zandrel.findings\" name=\"scan_error locked.rs\" "
      "file=\"locked.rs\">\n"
      "      <failure type=\"scan_error\" message=\"Permission denied (os error 13)\">[must] "
      "scan_error locked.rs \u2014 Permission denied (os error 13)</failure>\n"
      "    </testcase>\n"
      "    <testcase classname=\"zandrel.findings\" name=\"undeclared_id REQ-Z-999 ghost.rs:7\" "
      "file=\"ghost.rs\">\n"
      "      <failure type=\"undeclared_id\" message=\"Tag references an ID not declared in the "
      "manifest\">[must] undeclared_id REQ-Z-999 ghost.rs:7 \u2014 Tag references an ID not "
      "declared in the manifest</failure>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
}

TEST(JunitTest, EmptyReportHasTwoEmptySuites) {
  FormatExample example;
  example.report = build_trace(example.manifest, ScanResult{});
  EXPECT_EQ(
      render_junit(example.context()),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"zandrel check\" tests=\"0\" failures=\"0\" errors=\"0\">\n"
      "  <testsuite name=\"requirements\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\"/>\n"
      "  <testsuite name=\"findings\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\"/>\n"
      "</testsuites>\n");
}

// A finding that names a declared requirement fails that requirement's case
// even when every stage is covered, so no finding is lost from the report.
TEST(JunitTest, CompleteRequirementWithAFindingFailsWithThatFinding) {
  FormatExample example = two_requirement_example();
  Finding lint;
  lint.code = std::string(CODE_REQUIREMENT_QUALITY);
  lint.severity = Priority::Could;
  lint.requirement_id = "REQ-B-001";
  lint.criterion = "too-short";
  lint.message = "Title is missing";
  example.report.findings.push_back(lint);
  const std::string document = render_junit(example.context());
  EXPECT_NE(
      document.find("  <testsuite name=\"requirements\" tests=\"2\" failures=\"1\" errors=\"0\" "
                    "skipped=\"0\">\n"),
      std::string::npos)
      << document;
  EXPECT_NE(
      document.find("    <testcase classname=\"zandrel.requirements\" name=\"REQ-B-001\">\n"
                    "      <failure type=\"requirement_quality\" message=\"Title is missing\">"
                    "REQ-B-001\n"
                    "[could] requirement_quality REQ-B-001 criterion=too-short \u2014 Title is "
                    "missing</failure>\n"),
      std::string::npos)
      << document;
  EXPECT_NE(document.find("<testsuite name=\"findings\" tests=\"0\""), std::string::npos)
      << document;
}

// Names collide when findings share what identifies them (two walk failures
// on one path, say). Requirements are named first, so they keep their ids;
// a suffix already taken is skipped.
TEST(JunitTest, RepeatedNamesGetTheLowestFreeSuffixInDocumentOrder) {
  FormatExample example;
  example.manifest = testing::manifest_with({testing::requirement("REQ-A-001", {})});
  example.report = build_trace(example.manifest, ScanResult{});
  auto scan_error = [](std::string path) {
    Finding f;
    f.code = std::string(CODE_SCAN_ERROR);
    f.path = std::move(path);
    f.message = "m";
    return f;
  };
  Finding named_like_requirement;
  named_like_requirement.code = "REQ-A-001";
  named_like_requirement.message = "m";
  example.report.findings = {scan_error("x.rs (2)"), scan_error("x.rs"), scan_error("x.rs"),
                             scan_error("x.rs"), named_like_requirement};
  const std::string document = render_junit(example.context());
  const std::string expected_in_order[] = {
      "name=\"REQ-A-001\"/>",
      "name=\"scan_error x.rs (2)\" file=\"x.rs (2)\">",
      "name=\"scan_error x.rs\" file=\"x.rs\">",
      "name=\"scan_error x.rs (3)\" file=\"x.rs\">",
      "name=\"scan_error x.rs (4)\" file=\"x.rs\">",
      "name=\"REQ-A-001 (2)\">",
  };
  size_t from = 0;
  for (const std::string& name : expected_in_order) {
    const size_t at = document.find(name, from);
    ASSERT_NE(at, std::string::npos) << name << "\n" << document;
    from = at + name.size();
  }
  EXPECT_NE(document.find("<testsuite name=\"findings\" tests=\"5\" failures=\"5\""),
            std::string::npos);
}

TEST(XmlEscapeTest, Table) {
  struct Case {
    std::string_view text;
    XmlPlace place;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"plain REQ-A-001", XmlPlace::Text, "plain REQ-A-001"},
      {"a&b<c>d\"e'f", XmlPlace::Text, "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"a&b<c>d\"e'f", XmlPlace::Attribute, "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"]]>", XmlPlace::Text, "]]&gt;"},
      {"&amp;", XmlPlace::Text, "&amp;amp;"},
      // Line feed and tab survive in text; an attribute keeps them only as
      // references. A raw CR would be read back as LF in either place.
      {"a\nb\tc\rd", XmlPlace::Text, "a\nb\tc&#13;d"},
      {"a\nb\tc\rd", XmlPlace::Attribute, "a&#10;b&#9;c&#13;d"},
      // Characters XML 1.0 forbids.
      {std::string_view("\0", 1), XmlPlace::Text, "\uFFFD"},
      {"\x01\x08\x0b\x0c\x1b\x1f", XmlPlace::Attribute, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"x\uFFFEy\uFFFFz", XmlPlace::Text, "x\uFFFDy\uFFFDz"},
      // At the very end of a text (a directory named so) they go too.
      {"dir\uFFFE", XmlPlace::Text, "dir\uFFFD"},
      {"dir\uFFFF", XmlPlace::Text, "dir\uFFFD"},
      {"dir\uFFFE", XmlPlace::Attribute, "dir\uFFFD"},
      {"dir\uFFFF", XmlPlace::Attribute, "dir\uFFFD"},
      // Allowed, if unusual: DEL, C1 controls, the characters next to the
      // two non-characters, astral characters.
      {"\x7f\u0085\uFFFD\uFFFC\uFEFF", XmlPlace::Text, "\x7f\u0085\uFFFD\uFFFC\uFEFF"},
      {"\u00fc \u65e5\u672c \U0001F680", XmlPlace::Attribute, "\u00fc \u65e5\u672c \U0001F680"},
      {"", XmlPlace::Attribute, ""},
      // A line of a failure's text: a line feed of the repository's becomes a
      // reference, and nothing it holds can start a CI runner's command.
      {"a\nb\tc\rd", XmlPlace::TextLine, "a&#10;b\tc&#13;d"},
      {"::error file=x::y", XmlPlace::TextLine, "&#58;:error file=x::y"},
      {" \u00a0::add-mask::z", XmlPlace::TextLine, " \u00a0&#58;:add-mask::z"},
      {"x ::y ##[error] ##VSO[task]", XmlPlace::TextLine, "x ::y #&#35;[error] #&#35;VSO[task]"},
      {"::error::x", XmlPlace::Text, "::error::x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xml_escape(c.text, c.place), c.escaped) << c.text;
  }
}

// Bytes that are not UTF-8 (a file name on a system that allows them) must
// not reach the document; each sequence becomes U+FFFD.
TEST(XmlEscapeTest, InvalidUtf8IsReplaced) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  const Case bad_inputs[] = {
      {"bad\xffname.rs", "bad\uFFFDname.rs"},
      {"\xc3", "\uFFFD"},                           // cut sequence
      {"\xed\xa0\x80<", "\uFFFD\uFFFD\uFFFD&lt;"},  // encoded surrogate
      {"\xef\xbf", "\uFFFD\uFFFD"},                 // the start of U+FFFF, cut
  };
  for (const Case& c : bad_inputs) {
    EXPECT_EQ(xml_escape(c.text, XmlPlace::Attribute), c.escaped) << c.text;
  }
}

// A title and a path carrying every hazard at once end up escaped in the
// failure body and the case attributes.
TEST(JunitTest, HostileTitleAndPathAreEscapedWhereTheyAppear) {
  FormatExample example;
  Requirement r = testing::requirement("REQ-A-001", {"impl"});
  r.title = "<b>&\"'\x01\r\n";
  example.manifest = testing::manifest_with({r});
  ScanResult scan;
  scan.hits = {testing::hit("impl", "REQ-Q-001", "d/<x>&\"'\x02.rs", 3)};
  example.report = build_trace(example.manifest, scan);
  const std::string document = render_junit(example.context());
  // The title's own line feed is a reference: only zandrel's line breaks
  // start lines of the failure's text.
  EXPECT_NE(document.find(">REQ-A-001 \u2014 &lt;b&gt;&amp;&quot;&apos;\uFFFD&#13;&#10;\n[must] "
                          "missing_stage"),
            std::string::npos)
      << document;
  EXPECT_NE(
      document.find("name=\"undeclared_id REQ-Q-001 d/&lt;x&gt;&amp;&quot;&apos;\uFFFD.rs:3\" "
                    "file=\"d/&lt;x&gt;&amp;&quot;&apos;\uFFFD.rs\""),
      std::string::npos)
      << document;
}

// ---- regression ----

// A stage required twice is one missing stage, though the trace reports a
// finding for each mention.
TEST(JunitRegressionTest, StageRequiredTwiceIsNamedOnce) {
  FormatExample example;
  example.manifest = testing::manifest_with({testing::requirement("REQ-A-001", {"doc", "doc"})});
  example.report = build_trace(example.manifest, ScanResult{});
  const std::string document = render_junit(example.context());
  EXPECT_NE(
      document.find("<failure type=\"missing_stage\" message=\"missing stage: doc\">REQ-A-001\n"
                    "[must] missing_stage REQ-A-001 stage=doc \u2014 Requirement is missing "
                    "documentation evidence\n"
                    "[must] missing_stage REQ-A-001 stage=doc \u2014 Requirement is missing "
                    "documentation evidence</failure>"),
      std::string::npos)
      << document;
}

}  // namespace
}  // namespace zandrel
