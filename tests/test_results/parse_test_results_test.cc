// Reading one result file's text: the dialects real runners write, and the
// documents the reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kept_text.h"
#include "common/read_file.h"
#include "test_results/report_builder.h"
#include "test_results/results_printer.h"
#include "zandrel/test_results.h"

namespace zandrel {
namespace {

using Outcome = TestOutcome;
using testing_support::kept;

// `requirements` holds the ids joined by single spaces.
TestCaseResult tc(std::string name, std::string class_name, std::string file, uint64_t line,
                  Outcome outcome, std::string message = "", std::string requirements = "",
                  std::string stage = "") {
  // result_file is not set here and keeps its default, since parse_test_results reads a single
  // document. Designated initializers must stay in the order the fields are declared in, so a
  // reordered TestCaseResult means reordering these too.
  return TestCaseResult{.name = kept(std::move(name)),
                        .class_name = kept(std::move(class_name)),
                        .file = kept(std::move(file)),
                        .line = line,
                        .message = kept(std::move(message)),
                        .requirements = kept(std::move(requirements)),
                        .stage = kept(std::move(stage)),
                        .outcome = outcome};
}

// Finds the file from the source directory fixed at build time, so the tests do not depend on the
// directory they are run from.
std::string data_file(std::string_view name) {
  const auto text = read_regular_file(std::string(ZANDREL_SOURCE_DIR) +
                                      "/tests/test_results/data/" + std::string(name));
  EXPECT_TRUE(text.ok()) << name;
  // EXPECT_TRUE only records the failure and goes on. The empty text returned here is itself
  // refused by the parser ("no element found"), so the caller's ASSERT_TRUE then ends the test.
  return text.ok() ? text.value() : std::string();
}

// Files the real runners wrote (tests/test_results/data/README says how).
TEST(ParseTestResultsTest, CapturedRunnerOutput) {
  struct Case {
    const char* file;
    std::vector<TestCaseResult> cases;
  };
  // Only the first case of the pytest and GoogleTest files carries these ids and the stage "unit".
  // The cases after it expect empty texts, which shows that properties do not leak from one case
  // into the next.
  const std::string reqs = "REQ-A-001 REQ-A-002";
  const Case cases[] = {
      // pytest's xunit1 lines count from 0: the reader adds one.
      {"pytest_xunit1.xml",
       {tc("test_passes", "test_sample", "test_sample.py", 4, Outcome::Passed, "", reqs, "unit"),
        tc("test_fails", "test_sample", "test_sample.py", 9, Outcome::Failed,
           "AssertionError: arithmetic is broken"),
        tc("test_errors", "test_sample", "test_sample.py", 13, Outcome::Failed,
           "RuntimeError: boom"),
        tc("test_skipped", "test_sample", "test_sample.py", 17, Outcome::Skipped,
           "not on this platform"),
        tc("test_in_class", "test_sample.TestGroup", "test_sample.py", 23, Outcome::Passed)}},
      // xunit2 names neither file nor line.
      {"pytest_xunit2.xml",
       {tc("test_passes", "test_sample", "", 0, Outcome::Passed, "", reqs, "unit"),
        tc("test_fails", "test_sample", "", 0, Outcome::Failed,
           "AssertionError: arithmetic is broken"),
        tc("test_errors", "test_sample", "", 0, Outcome::Failed, "RuntimeError: boom"),
        tc("test_skipped", "test_sample", "", 0, Outcome::Skipped, "not on this platform"),
        tc("test_in_class", "test_sample.TestGroup", "", 0, Outcome::Passed)}},
      // GoogleTest's lines count from 1; a message's first line is where
      // the check failed.
      {"googletest.xml",
       {tc("Passes", "Sample", "sample_test.cc", 3, Outcome::Passed, "", reqs, "unit"),
        tc("Fails", "Sample", "sample_test.cc", 9, Outcome::Failed, "sample_test.cc:9"),
        tc("Skipped", "Sample", "sample_test.cc", 11, Outcome::Skipped, "sample_test.cc:11"),
        tc("DISABLED_Disabled", "Sample", "sample_test.cc", 13, Outcome::NotRun)}},
      // CTest: a missing executable is written as skipped, and read so.
      {"ctest.xml",
       {tc("passes", "passes", "", 0, Outcome::Passed),
        tc("fails", "fails", "", 0, Outcome::Failed),
        tc("skipped", "skipped", "", 0, Outcome::Skipped, "SKIP_RETURN_CODE=4"),
        tc("disabled", "disabled", "", 0, Outcome::NotRun),
        tc("missing", "missing", "", 0, Outcome::Skipped, "Unable to find executable")}},
  };
  for (const Case& c : cases) {
    // The second argument is the name the document goes by. It comes back as the single entry of
    // files, which the check below relies on, and it opens the error messages.
    const auto results = parse_test_results(data_file(c.file), c.file);
    // Stops the whole test at the first file that is refused, because value() below needs a
    // successful result.
    ASSERT_TRUE(results.ok()) << results.error().message;
    EXPECT_EQ(results.value().files, std::vector<std::string>{c.file});
    EXPECT_EQ(results.value().cases, c.cases) << c.file;
  }
}

// Shapes of the JUnit family beyond the captured files, each with the
// records it must give.
TEST(ParseTestResultsTest, DialectCases) {
  struct Case {
    // Says what the row is about and is printed when the row fails, since the rows have no other
    // name.
    const char* what;
    // The form of white space matters in these texts. An XML parser turns a tab or line break
    // typed inside an attribute value into a space, while one written as a reference, such as
    // &#10;, arrives as the real character. That is why the requirements rows try separators in
    // both forms, and in element text as well.
    std::string xml;
    // All records the document must give, in document order. The lists are compared whole, so a
    // record too many, such as one for a testcase inside system-out, fails the row just as a
    // missing one does.
    std::vector<TestCaseResult> cases;
  };
  // Sized for the row on long messages. After 498 one-byte letters come two characters of two
  // bytes each: the first ends at byte 500 and is kept, the second would end at byte 502 and is
  // dropped whole, so the message never ends in half a character.
  const std::string long_word(498, 'x');
  const Case cases[] = {
      {"Ant: suites inside suites, a case straight under <testsuites>",
       R"(<testsuites><testsuite name="outer"><testsuite name="inner">
            <testcase name="deep" classname="a.B"/></testsuite>
            <testcase name="shallow" classname="a.C"/></testsuite>
            <testcase name="top"/></testsuites>)",
       {tc("deep", "a.B", "", 0, Outcome::Passed), tc("shallow", "a.C", "", 0, Outcome::Passed),
        tc("top", "", "", 0, Outcome::Passed)}},
      {"messages: the attribute's first line, else the text's first non-blank line",
       "<testsuite><testcase name='a'><failure message='first&#10;second'>text</failure>"
       "</testcase><testcase name='b'><error type='E'>\n  \n  at line one  \n two</error>"
       "</testcase><testcase name='c'><skipped/></testcase>"
       "<testcase name='d'><failure message='  '><![CDATA[from text]]></failure></testcase>"
       "</testsuite>",
       {tc("a", "", "", 0, Outcome::Failed, "first"),
        tc("b", "", "", 0, Outcome::Errored, "at line one"), tc("c", "", "", 0, Outcome::Skipped),
        tc("d", "", "", 0, Outcome::Failed, "from text")}},
      {"a case's texts are its own where its neighbours' differ or are absent",
       "<testsuite><testcase name='a' classname='S' file='a.cc'><properties>"
       "<property name='stage' value='unit'/></properties></testcase>"
       "<testcase name='b' classname='S'/>"
       "<testcase name='S' classname='S' file='a.cc'><properties>"
       "<property name='stage' value=' '/></properties></testcase>"
       "<testcase name='c' classname='T' file='a.cc'><properties>"
       "<property name='stage' value='unit'/></properties></testcase></testsuite>",
       {tc("a", "S", "a.cc", 0, Outcome::Passed, "", "", "unit"),
        tc("b", "S", "", 0, Outcome::Passed), tc("S", "S", "a.cc", 0, Outcome::Passed),
        tc("c", "T", "a.cc", 0, Outcome::Passed, "", "", "unit")}},
      {"an error outranks a failure, a failure a skip; the first of a kind speaks",
       "<testsuite><testcase name='a'><skipped message='s'/><failure message='f1'/>"
       "<failure message='f2'/></testcase><testcase name='b'><failure message='f'/>"
       "<error message='e'/></testcase></testsuite>",
       {tc("a", "", "", 0, Outcome::Failed, "f1"), tc("b", "", "", 0, Outcome::Errored, "e")}},
      {"status and result attributes without a result child",
       "<testsuite><testcase name='a' status='notrun' result='suppressed'/>"
       "<testcase name='b' status='disabled'/><testcase name='c' status='run' result='skipped'/>"
       "<testcase name='d' status='run' result='suppressed'/>"
       "<testcase name='e' status='fail'/><testcase name='f' status='run' result='completed'/>"
       "</testsuite>",
       {tc("a", "", "", 0, Outcome::NotRun), tc("b", "", "", 0, Outcome::NotRun),
        tc("c", "", "", 0, Outcome::Skipped), tc("d", "", "", 0, Outcome::Skipped),
        tc("e", "", "", 0, Outcome::Failed), tc("f", "", "", 0, Outcome::Passed)}},
      {"older GoogleTest: properties as attributes of the case; both forms join",
       R"(<testsuites><testsuite name="S"><testcase name="a" status="run" result="completed"
            file="/abs/a_test.cc" line="7" requirements="REQ-A-001,REQ-A-002" stage="int">
            <properties><property name="requirements" value="REQ-B-001"/></properties>
            </testcase></testsuite></testsuites>)",
       {tc("a", "", "/abs/a_test.cc", 7, Outcome::Passed, "", "REQ-A-001 REQ-A-002 REQ-B-001",
           "int")}},
      {"requirements split at commas and any white space; a value as the element's text",
       "<testsuite><testcase name='a'><properties>"
       "<property name='requirements' value=' REQ-A-1 ,,REQ-A-2\tREQ-A-3\xE2\x80\x83REQ-A-4 '/>"
       "<property name='stage'> unit </property><property name='owner' value='x'/>"
       "</properties></testcase></testsuite>",
       {tc("a", "", "", 0, Outcome::Passed, "", "REQ-A-1 REQ-A-2 REQ-A-3 REQ-A-4", "unit")}},
      {"requirements split at line breaks and tabs written as references, or in the text",
       "<testsuite><testcase name='a'><properties>"
       "<property name='requirements' value='REQ-A-1&#10;REQ-A-2&#13;&#9;REQ-A-3&#10;'/>"
       "<property name='requirements'>REQ-B-1\n  <!-- c -->REQ-B-2,</property>"
       "</properties></testcase></testsuite>",
       {tc("a", "", "", 0, Outcome::Passed, "", "REQ-A-1 REQ-A-2 REQ-A-3 REQ-B-1 REQ-B-2")}},
      {"pytest under its own suite name, or told by a classname that is its file's module",
       R"(<testsuites><testsuite name="pytest"><testcase classname="x" name="a" file="t.py"
            line="0"/></testsuite><testsuite name="custom"><testcase classname="pkg.test_m.K"
            name="b" file="pkg/test_m.py" line="9"/><testcase classname="pkg.test_mod"
            name="c" file="pkg/test_m.py" line="9"/></testsuite></testsuites>)",
       {tc("a", "x", "t.py", 1, Outcome::Passed),
        tc("b", "pkg.test_m.K", "pkg/test_m.py", 10, Outcome::Passed),
        tc("c", "pkg.test_mod", "pkg/test_m.py", 9, Outcome::Passed)}},
      {"a GoogleTest suite named pytest keeps its lines: it writes a status",
       "<testsuites><testsuite name='pytest'><testcase name='a' file='a.cc' line='5' "
       "status='run'/></testsuite></testsuites>",
       {tc("a", "", "a.cc", 5, Outcome::Passed)}},
      {"a line that is not a number is unknown",
       "<testsuite><testcase name='a' line='12a'/><testcase name='b' line='-3'/>"
       "<testcase name='c' line=''/></testsuite>",
       {tc("a", "", "", 0, Outcome::Passed), tc("b", "", "", 0, Outcome::Passed),
        tc("c", "", "", 0, Outcome::Passed)}},
      {"unknown elements are passed over with what they hold",
       "<testsuite><system-out><testcase name='hidden'/></system-out>"
       "<testcase name='a'><system-err><failure message='not mine'/></system-err>"
       "<flakyFailure message='retried'/><testcase name='inner'/></testcase>"
       "<properties><property name='requirements' value='REQ-S-001'/></properties>"
       "</testsuite>",
       {tc("a", "", "", 0, Outcome::Passed)}},
      {"control characters and C1 controls are kept as bytes",
       "<testsuite><testcase name='a&#10;b&#9;c\xC2\x9B' classname='&#13;'/></testsuite>",
       {tc("a\nb\tc\xC2\x9B", "\r", "", 0, Outcome::Passed)}},
      {"a long message is cut at a character boundary",
       "<testsuite><testcase name='a'><failure message='" + long_word +
           "\xC3\xA9\xC3\xA9'/></testcase></testsuite>",
       {tc("a", "", "", 0, Outcome::Failed, long_word + "\xC3\xA9")}},
      {"a document type without an internal subset is read and never fetched",
       "<?xml version='1.0'?><!DOCTYPE testsuite SYSTEM 'http://127.0.0.1:1/x.dtd'>"
       "<testsuite><testcase name='a'/></testsuite>",
       {tc("a", "", "", 0, Outcome::Passed)}},
      {"another encoding, declared",
       "<?xml version='1.0' encoding='ISO-8859-1'?>"
       "<testsuite><testcase name='caf\xE9'/></testsuite>",
       {tc("caf\xC3\xA9", "", "", 0, Outcome::Passed)}},
      {"no cases at all", "<testsuites/>", {}},
  };
  for (const Case& c : cases) {
    // The name is a placeholder that shows up only in error messages here; what a result records
    // as its files is checked with the captured output.
    const auto results = parse_test_results(c.xml, "r.xml");
    ASSERT_TRUE(results.ok()) << c.what << ": " << results.error().message;
    EXPECT_EQ(results.value().cases, c.cases) << c.what;
  }
}

// Messages compare whole, with the position as name:line:column, both counted from 1.
// "<testsuite>" has 11 characters, so a document that ends there is faulted at column 12. A wrong
// root element is reported without a position.
TEST(ParseTestResultsTest, BadDocumentsAreRefusedWithWhere) {
  struct Case {
    std::string xml;
    std::string message;
  };
  std::string deep;
  // Leaves exactly as many elements open as the limit allows. With 256 tags of 11 characters the
  // text is 2816 long, so one more element starts at column 2817, the position expected in the
  // table.
  for (size_t i = 0; i < MAX_RESULT_DEPTH; ++i) deep += "<testsuite>";
  // Copied before any closing tag is added, because deep itself must stay unclosed: the refused
  // row appends a 257th level to it.
  std::string fits = deep;
  for (size_t i = 0; i < MAX_RESULT_DEPTH; ++i) fits += "</testsuite>";
  // The two rows on undefined entities differ in wording for a reason. Without a document type, a
  // reference to an undeclared entity breaks XML's own rules, and the message is the plain one.
  // When the document type names an outside file, the declaration could be in there, so XML alone
  // does not call it an error; the message then names the entity. Root names are compared with
  // their case, so <TestSuite> is refused, and <testcase> is a known element but not accepted as a
  // root.
  const Case cases[] = {
      {"", "test results: r.xml:1:1: no element found"},
      {"<testsuite>", "test results: r.xml:1:12: no element found"},
      {"<testsuite><testcase></testsuite>", "test results: r.xml:1:24: mismatched tag"},
      {"<testsuite name='a' name='b'/>", "test results: r.xml:1:21: duplicate attribute"},
      {"<testsuite/><testsuite/>", "test results: r.xml:1:13: junk after document element"},
      {"<testsuite>\n  <testcase name='\xC3\x28'/></testsuite>",
       "test results: r.xml:2:19: not well-formed (invalid token)"},
      {"<testsuite name='a\x01'/>", "test results: r.xml:1:19: not well-formed (invalid token)"},
      {"<testsuite name='&#1;'/>",
       "test results: r.xml:1:18: reference to invalid character number"},
      {"<testsuite>&undefined;</testsuite>", "test results: r.xml:1:12: undefined entity"},
      {"<?xml version='1.0' encoding='no-such-encoding'?><testsuite/>",
       "test results: r.xml:1:31: unknown encoding"},
      // Billion laughs: refused at the internal subset's "[", before any
      // entity is declared.
      {"<?xml version='1.0'?>\n<!DOCTYPE testsuite [\n <!ENTITY a 'ha'>\n"
       " <!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>\n]>\n<testsuite>&b;</testsuite>",
       "test results: r.xml:2:21: a document type declaration with an internal subset is not "
       "accepted"},
      {"<!DOCTYPE testsuite []><testsuite/>",
       "test results: r.xml:1:21: a document type declaration with an internal subset is not "
       "accepted"},
      {"<!DOCTYPE testsuite SYSTEM 'junit.dtd'><testsuite>&ext;</testsuite>",
       "test results: r.xml:1:51: undefined entity '&ext;'"},
      {deep + "<testcase/>", "test results: r.xml:1:2817: elements nested deeper than 256"},
      {"<html><testsuite/></html>",
       "test results: r.xml: not a JUnit XML report (root element <html>)"},
      {"<?xml version='1.0'?><!-- a comment --><TestSuite/>",
       "test results: r.xml: not a JUnit XML report (root element <TestSuite>)"},
      {"<testcase name='a'/>",
       "test results: r.xml: not a JUnit XML report (root element <testcase>)"},
  };
  for (const Case& c : cases) {
    const auto results = parse_test_results(c.xml, "r.xml");
    // Prints the expected message to tell which row was wrongly accepted, and stops before error()
    // is called on a success.
    ASSERT_FALSE(results.ok()) << c.message;
    EXPECT_EQ(results.error().message, c.message);
  }
  // Nesting up to the limit is read.
  EXPECT_TRUE(parse_test_results(fits, "r.xml").ok());
}

}  // namespace
}  // namespace zandrel
