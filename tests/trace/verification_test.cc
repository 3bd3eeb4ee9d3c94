// Binding test results to the tags of tested stages: which test a tag binds
// to (above it, around it, by name), how result files name test files, how
// results merge over files, and the verdicts and findings that follow.
#include "zandrel/verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/kept_text.h"
#include "trace/lead_in.h"
#include "trace/test_paths.h"
#include "trace/trace_fixtures.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

using testing::entry_of;
using testing::manifest_with;
using testing::requirement;
using testing_support::kept;

// Runs the path from source text and test results to verdicts. verify() scans the sources of a
// fixture for tags, builds the trace from the hits and hands it with the results to verify_trace,
// which binds tests to stages, sets verdicts and adjusts completeness and findings. A report holds
// each bound test once in its verification record, and stages refer to tests by index, which
// tests_of() resolves. Most tests state a fixture and read the report; the last one checks on its
// own which lines may separate a tag from its test.
struct Source {
  std::string path;
  std::string text;
};

struct Fixture {
  std::vector<Source> sources;
  std::vector<TestCaseResult> cases;
  // The result_file of a case is an index into this list, and 0 is its default in the builders
  // below. The directory matters too: "../tests/a_test.cc" read from /repo/build leads to
  // /repo/tests/a_test.cc.
  std::vector<std::string> result_files = {"/repo/build/results.xml"};
};

TestCaseResult test(std::string name, std::string file, uint64_t line,
                    TestOutcome outcome = TestOutcome::Passed, uint32_t result_file = 0) {
  // The name and file strings end with this call, so their text goes through kept() before the
  // record takes it.
  TestCaseResult t;
  t.name = kept(std::move(name));
  t.file = kept(std::move(file));
  t.line = line;
  t.outcome = outcome;
  t.result_file = result_file;
  return t;
}

// A test case that names requirements in its properties, without a file.
// `requirements` holds the ids joined by single spaces.
TestCaseResult named(std::string name, std::string requirements, std::string stage = "",
                     TestOutcome outcome = TestOutcome::Passed, uint32_t result_file = 0) {
  // File and line stay unset, so such a case has no place in a source and can bind only through
  // the ids it names.
  TestCaseResult t;
  t.name = kept(std::move(name));
  t.outcome = outcome;
  t.requirements = kept(std::move(requirements));
  t.stage = kept(std::move(stage));
  t.result_file = result_file;
  return t;
}

Manifest two_requirements() {
  Manifest manifest = manifest_with({requirement("REQ-A-001", {"unit"}, Priority::Should),
                                     requirement("REQ-B-001", {"unit", "int"})});
  return manifest;
}

// Scans the sources, traces them with `manifest` and binds the run's results.
TraceReport verify(const Fixture& run, const Manifest& manifest = two_requirements()) {
  ScanResult scan;
  for (const Source& source : run.sources) {
    // lang_for is dereferenced unchecked, so each source path in a fixture needs an extension it
    // knows.
    ScanResult one =
        scan_file(source.text, *lang_for(source.path), source.path, builtin_stage_set());
    scan.hits.insert(scan.hits.end(), one.hits.begin(), one.hits.end());
  }
  VerifyOptions options{.root = "/repo", .files = {}, .read_source = {}};
  // Serves the fixture's texts in place of files on disk, by the same relative paths the tags
  // carry. The lambda refers to run, which outlives the call that uses it. A path outside the
  // fixture gives nullopt.
  options.read_source = [&run](std::string_view path) -> std::optional<std::string> {
    for (const Source& source : run.sources) {
      if (source.path == path) return source.text;
    }
    return std::nullopt;
  };
  // The trace comes first and already holds its missing_stage findings; binding then replaces
  // those of stages that get a verdict. The files and cases are copied, so a fixture can be used
  // again afterwards.
  return verify_trace(build_trace(manifest, scan), manifest,
                      TestResults{.files = run.result_files, .cases = run.cases}, options);
}

// What one stage of one requirement should show after binding. An empty list of tests is checked
// as well, as proof that nothing was bound.
struct Expected {
  std::string id;
  std::string stage;
  Verdict verdict;
  std::vector<std::string> tests;  // "name" or "class.name", in the stage's order
};

struct BindCase {
  std::string_view name;
  Fixture run;
  std::vector<Expected> expected;
};

// The tests bound to `stage` of `id`, in their order.
std::vector<BoundTest> tests_of(const TraceReport& report, std::string_view id,
                                std::string_view stage) {
  std::vector<BoundTest> tests;
  // The stage lists indices into verification->tests, in the stage's own order. The report must
  // have a verification record, since it is dereferenced unchecked. The copies returned still view
  // text that the report keeps, so the report has to outlive them.
  for (const uint32_t t : report.verification->tests_of(entry_of(report, id).stages.at(stage))) {
    tests.push_back(report.verification->tests.at(t));
  }
  return tests;
}

// Puts the class name and a dot in front where there is one, so that tests of equal name in
// different classes stay apart.
std::vector<std::string> names_of(const std::vector<BoundTest>& tests) {
  std::vector<std::string> names;
  for (const BoundTest& t : tests) {
    names.push_back(t.class_name.empty() ? std::string(t.name)
                                         : std::string(t.class_name) + "." + std::string(t.name));
  }
  return names;
}

TEST(BindTestResults, EachTagBindsByItsRule) {
  const std::string gtest_file =
      "TEST(Login, Works) {\n"    // 1
      "  // [unit->REQ-A-001]\n"  // 2: inside Works
      "  EXPECT_TRUE(ok());\n"    // 3
      "}\n"                       // 4
      "\n"                        // 5
      "// [unit->REQ-B-001]\n"    // 6: above Fails
      "TEST(Login, Fails) {}\n";  // 7
  // File names in results are matched in several ways, down to the tail of the path. From
  // /repo/build/test-results/run.xml the name "../tests/a_test.cc" leads to build/tests/a_test.cc,
  // which holds no tag, so the tail tests/a_test.cc decides. A tail that fits two tagged files
  // binds to neither: a_test.cc could be x/a_test.cc or y/a_test.cc, and both stages stay at
  // NoResult.
  const BindCase cases[] = {
      {"above, the next line",
       {{{"tests/test_a.py", "# [unit->REQ-A-001]\ndef test_a():\n    pass\n"}},
        {test("test_a", "tests/test_a.py", 2)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"test_a"}}}},
      {"above, through blank lines, comments and a decorator over several lines",
       {{{"tests/test_a.py",
          "# [unit->REQ-A-001]\n\n# the edge cases\n@pytest.mark.parametrize(\"x\", [\n"
          "    1,\n])\ndef test_a(x):\n    pass\n"}},
        {test("test_a", "tests/test_a.py", 7), test("test_other", "tests/test_a.py", 20)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"test_a"}}}},
      {"above, through an attribute",
       {{{"src/lib.rs", "// [unit->REQ-A-001]\n#[test]\nfn works() {}\n"}},
        {test("works", "src/lib.rs", 3)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"works"}}}},
      {"inside before above: code between the tag and the next test",
       {{{"tests/login_test.cc", gtest_file}},
        {test("Works", "tests/login_test.cc", 1, TestOutcome::Failed),
         test("Fails", "tests/login_test.cc", 7)}},
       {{"REQ-A-001", "unit", Verdict::Failed, {"Works"}},
        {"REQ-B-001", "unit", Verdict::Passed, {"Fails"}}}},
      {"inside, on the test's own line",
       {{{"tests/a_test.cc", "TEST(A, B) {  // [unit->REQ-A-001]\n}\n"}},
        {test("B", "tests/a_test.cc", 1)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"B"}}}},
      {"a tag above every test with code between binds nothing",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nint helper();\nTEST(A, B) {}\n"}},
        {test("B", "tests/a_test.cc", 3)}},
       {{"REQ-A-001", "unit", Verdict::NoResult, {}}}},
      {"cases that start on one line bind together; a skip does not outweigh a pass",
       {{{"tests/test_p.py", "# [unit->REQ-A-001]\ndef test_p(x):\n    pass\n"}},
        {test("test_p[1]", "tests/test_p.py", 2),
         test("test_p[2]", "tests/test_p.py", 2, TestOutcome::Skipped)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"test_p[1]", "test_p[2]"}}}},
      {"only skipped and not-run tests",
       {{{"tests/test_p.py", "# [unit->REQ-A-001]\ndef test_p():\n    pass\n"}},
        {test("test_p", "tests/test_p.py", 2, TestOutcome::Skipped),
         test("test_q", "tests/test_p.py", 2, TestOutcome::NotRun)}},
       {{"REQ-A-001", "unit", Verdict::NotRun, {"test_p", "test_q"}}}},
      {"by name, without a tag, at unit and at the stage named",
       {{}, {named("t1", "REQ-B-001"), named("t2", "REQ-B-001", "int")}},
       {{"REQ-B-001", "unit", Verdict::Passed, {"t1"}},
        {"REQ-B-001", "int", Verdict::Passed, {"t2"}}}},
      {"a stage that is not tested binds nothing by name",
       {{}, {named("t1", "REQ-A-001", "impl")}},
       {{"REQ-A-001", "impl", Verdict::None, {}}, {"REQ-A-001", "unit", Verdict::None, {}}}},
      {"absolute path inside the root",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
        {test("B", "/repo/tests/a_test.cc", 2)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"B"}}}},
      {"absolute path of another machine: its tail",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
        {test("B", "/ci/work/src/tests/a_test.cc", 2)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"B"}}}},
      {"relative to the result file's directory",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
        {test("B", "../tests/a_test.cc", 2)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"B"}}}},
      {"climbing out of the result file's directory, as a compiler run in a build "
       "directory writes __FILE__: its tail",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
        {test("B", "../tests/a_test.cc", 2)},
        {"/repo/build/test-results/run.xml"}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"B"}}}},
      {"a file name that one tagged file ends with",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
        {test("B", "a_test.cc", 2)}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"B"}}}},
      {"ambiguous: two tagged files end with the name",
       {{{"x/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"},
         {"y/a_test.cc", "// [unit->REQ-B-001]\nTEST(A, B) {}\n"}},
        {test("B", "a_test.cc", 2)}},
       {{"REQ-A-001", "unit", Verdict::NoResult, {}},
        {"REQ-B-001", "unit", Verdict::NoResult, {}}}},
      {"only a class name, as pytest's xunit2 writes",
       {{{"pkg/tests/test_x.py", "# [unit->REQ-A-001]\ndef test_a():\n    pass\n"}}, {[] {
          TestCaseResult t = test("test_a", "", 2);
          t.class_name = "pkg.tests.test_x.TestLogin";
          return t;
        }()}},
       {{"REQ-A-001", "unit", Verdict::Passed, {"pkg.tests.test_x.TestLogin.test_a"}}}},
      {"flaky: passed in one file, failed in another, is failed",
       {{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
        {test("B", "tests/a_test.cc", 2, TestOutcome::Passed, 0),
         test("B", "/repo/tests/a_test.cc", 2, TestOutcome::Failed, 1)},
        {"run1.xml", "run2.xml"}},
       {{"REQ-A-001", "unit", Verdict::Failed, {"B"}}}},
  };
  for (const BindCase& c : cases) {
    const TraceReport report = verify(c.run);
    // This stops the test when there is no record, because tests_of() below dereferences it.
    ASSERT_TRUE(report.verification.has_value()) << c.name;
    for (const Expected& e : c.expected) {
      const StageTrace& stage = entry_of(report, e.id).stages.at(e.stage);
      // Comparing the names rather than the enum values makes a failure readable.
      EXPECT_EQ(verdict_name(stage.verdict), verdict_name(e.verdict))
          << c.name << ": " << e.id << " " << e.stage;
      // With a verdict of None the stage is judged by its evidence alone, so a tag completes it.
      // Passed completes it even without a tag, as for tests bound by name. Failed, NotRun and
      // NoResult leave it incomplete although a tag is there.
      EXPECT_EQ(stage.complete, e.verdict == Verdict::Passed ||
                                    (e.verdict == Verdict::None && !stage.evidence.empty()))
          << c.name << ": " << e.id << " " << e.stage;
      EXPECT_EQ(names_of(tests_of(report, e.id, e.stage)), e.tests)
          << c.name << ": " << e.id << " " << e.stage;
    }
  }
}

TEST(BindTestResults, VerdictsRaiseFindingsOnRequiredStagesInPlaceOfMissingStage) {
  const Fixture run{{{"tests/login_test.cc",
                      "// [unit->REQ-A-001]\nTEST(Login, Works) {}\n"
                      "// [int->REQ-A-001]\nTEST(Login, Flaky) {}\n"},
                     {"tests/helpers.cc", "int x;\n// [int->REQ-B-001]\n"}},
                    {test("Works", "tests/login_test.cc", 2, TestOutcome::Skipped, 0),
                     test("Flaky", "tests/login_test.cc", 4, TestOutcome::Passed, 0),
                     test("Flaky", "tests/login_test.cc", 4, TestOutcome::Errored, 1),
                     [] {
                       TestCaseResult t =
                           named("by_name", "REQ-B-001 REQ-Z-009", "", TestOutcome::Failed, 1);
                       t.class_name = "Suite";
                       return t;
                     }()},
                    {"build/a.xml", "build/b.xml"}};
  const TraceReport report = verify(run);
  std::vector<std::string> shown;
  for (const Finding& f : report.findings) {
    // An absent line prints as "-" here, so a finding that names only a result file reads
    // "build/b.xml:-".
    std::string line = f.code + " " + std::string(label(f.severity)) + " " +
                       f.requirement_id.value_or("-") + " " + f.stage.value_or("-") + " " +
                       f.path.value_or("-") + ":" + (f.line ? std::to_string(*f.line) : "-") + " " +
                       f.message;
    shown.push_back(line);
  }
  // The findings stand in order of their codes, and the severity is the priority of the
  // requirement. All three required stages got a verdict, so no missing_stage is left among them.
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                // REQ-A-001 requires only unit: its int verdict raises nothing.
                "test_failed must REQ-B-001 unit build/b.xml:- Test 'Suite.by_name' failed "
                "(result in build/b.xml)",
                "test_not_run should REQ-A-001 unit tests/login_test.cc:2 Test 'Works' was "
                "skipped (result in build/a.xml)",
                "test_result_missing must REQ-B-001 int tests/helpers.cc:2 No test result "
                "binds to this tag (2 result file(s) read)",
                "undeclared_id must REQ-Z-009 - build/b.xml:- Test 'Suite.by_name' names an ID "
                "not declared in the manifest",
            }));
  const RequirementTrace& a = entry_of(report, "REQ-A-001");
  EXPECT_EQ(a.stages.at("int").verdict, Verdict::Failed);
  // It is the skipped unit test that keeps REQ-A-001 incomplete. The failed int stage is not
  // required and does not count.
  EXPECT_FALSE(a.is_complete());
  // The two results for Flaky merge into one test that takes the worse outcome, Errored.
  // result_file points to the file with that outcome and passed_file to the one where the test
  // passed.
  const std::vector<BoundTest> flaky = tests_of(report, "REQ-A-001", "int");
  ASSERT_EQ(flaky.size(), 1u);
  EXPECT_TRUE(flaky[0].flaky);
  EXPECT_EQ(flaky[0].outcome, TestOutcome::Errored);
  EXPECT_EQ(report.verification->result_files.at(flaky[0].result_file), "build/b.xml");
  EXPECT_EQ(report.verification->result_files.at(flaky[0].passed_file), "build/a.xml");
  EXPECT_EQ(report.verification->result_files,
            (std::vector<std::string>{"build/a.xml", "build/b.xml"}));
}

// A report keeps what its bound tests' texts are views of: the results it
// was bound to may be gone before it is read (the sanitizer run holds it).
TEST(BindTestResults, BoundTestsOutliveTheirResults) {
  const Manifest manifest = two_requirements();
  const std::string path = "tests/login_test.cc";
  const std::string source =
      "// [unit->REQ-A-001]\nTEST(LoginWithALongSuiteName, WorksWithALongName) {}\n";
  const ScanResult scan = scan_file(source, *lang_for(path), path, builtin_stage_set());
  // Declared outside the block on purpose of lifetime: the parsed results end with the block, and
  // everything read after it has to come from the report.
  TraceReport report;
  {
    const auto results = parse_test_results(
        "<testsuite><testcase classname='LoginWithALongSuiteName' name='WorksWithALongName' "
        "file='/repo/tests/login_test.cc' line='2'/></testsuite>",
        "/repo/build/results.xml");
    // value() may be used only on success, so a parse error has to end the test here.
    ASSERT_TRUE(results.ok()) << results.error().message;
    VerifyOptions options{.root = "/repo", .files = {}, .read_source = {}};
    options.read_source = [&](std::string_view) { return std::optional<std::string>(source); };
    report = verify_trace(build_trace(manifest, scan), manifest, results.value(), options);
  }
  const std::vector<BoundTest> tests = tests_of(report, "REQ-A-001", "unit");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].name, "WorksWithALongName");
  EXPECT_EQ(tests[0].class_name, "LoginWithALongSuiteName");
  // The result gave /repo/tests/login_test.cc; with the root /repo removed it is the path the tag
  // carries.
  EXPECT_EQ(tests[0].path, "tests/login_test.cc");
  EXPECT_EQ(tests[0].line, 2u);
}

// A verdict replaces the "missing" finding of its stage wherever the
// requirement stands among the findings: here far from the one before.
TEST(BindTestResults, AVerdictReplacesTheMissingFindingOfAnyEntry) {
  // REQ-B-001 to REQ-D-001 require nothing and raise no finding. They put distance between
  // REQ-A-001, whose finding must stay, and REQ-E-001, whose finding must go.
  const Manifest manifest =
      manifest_with({requirement("REQ-A-001", {"unit"}), requirement("REQ-B-001", {}),
                     requirement("REQ-C-001", {}), requirement("REQ-D-001", {}),
                     requirement("REQ-E-001", {"unit"}), requirement("REQ-F-001", {"unit"})});
  // There are no sources and so no tags. The one case reaches REQ-E-001 by name and gives its unit
  // stage the verdict Passed.
  const Fixture run{{}, {named("e", "REQ-E-001")}};
  std::vector<std::string> missing;
  for (const Finding& f : verify(run, manifest).findings) {
    missing.push_back(f.code + " " + f.requirement_id.value_or("-"));
  }
  EXPECT_EQ(missing,
            (std::vector<std::string>{"missing_stage REQ-A-001", "missing_stage REQ-F-001"}));
}

// Ids are joined by single spaces; a record made by hand with more binds
// the same and names no empty id.
TEST(BindTestResults, ExtraSpacesBetweenIdsMakeNoEmptyId) {
  // The text has spaces in front, several in the middle and one at the end, the places where a
  // plain split would yield empty ids.
  const Fixture run{{}, {named("spaced", "  REQ-A-001   REQ-B-001 ")}};
  EXPECT_EQ(requirement_ids(run.cases[0]),
            (std::vector<std::string_view>{"REQ-A-001", "REQ-B-001"}));
  const TraceReport report = verify(run);
  EXPECT_EQ(names_of(tests_of(report, "REQ-A-001", "unit")), std::vector<std::string>{"spaced"});
  EXPECT_EQ(names_of(tests_of(report, "REQ-B-001", "unit")), std::vector<std::string>{"spaced"});
  // An empty id is not in the manifest, so it would surface as an undeclared id.
  for (const Finding& f : report.findings) EXPECT_NE(f.code, CODE_UNDECLARED_ID) << f.message;
}

// A test that verifies several stages is held once; each stage lists it.
TEST(BindTestResults, ATestOfSeveralStagesIsHeldOnce) {
  const Fixture run{{}, {named("shared", "REQ-A-001 REQ-B-001"), named("only_b", "REQ-B-001")}};
  const TraceReport report = verify(run);
  const TestVerification& verification = *report.verification;
  // The record lists the tests in the order of the cases here, with "shared" held once although
  // two requirements name it.
  EXPECT_EQ(names_of(verification.tests), (std::vector<std::string>{"shared", "only_b"}));
  EXPECT_EQ(names_of(tests_of(report, "REQ-A-001", "unit")), std::vector<std::string>{"shared"});
  // The stage has an order of its own: only_b comes first although its case is the second one.
  EXPECT_EQ(names_of(tests_of(report, "REQ-B-001", "unit")),
            (std::vector<std::string>{"only_b", "shared"}));
  const auto listed = [&](std::string_view id, std::string_view stage) {
    return verification.tests_of(entry_of(report, id).stages.at(stage));
  };
  // The lists hold indices, so equal values mean that both stages refer to the same element of the
  // record and not to two equal copies.
  EXPECT_EQ(listed("REQ-A-001", "unit")[0], listed("REQ-B-001", "unit")[1]);
  EXPECT_TRUE(listed("REQ-B-001", "int").empty());
}

// Cases merge when their file, class name and name agree, whatever the
// result file; any of the three apart makes another test.
TEST(BindTestResults, CasesMergeByTheirIdentityAlone) {
  // Three classes with 1000 names each make 3000 tests, and the second result file repeats them
  // all, so 6000 cases merge into 3000. The three cases added after the loop add two tests, not
  // three, which gives the 3002 expected below.
  Fixture run;
  run.result_files = {"build/a.xml", "build/b.xml"};
  for (uint32_t file = 0; file < 2; ++file) {
    for (const char* class_name : {"A", "B", "C"}) {
      for (int n = 0; n < 1000; ++n) {
        TestCaseResult c =
            named("t" + std::to_string(n), "REQ-A-001", "unit", TestOutcome::Passed, file);
        c.class_name = class_name;
        run.cases.push_back(std::move(c));
      }
    }
  }
  // An empty class name is an identity of its own: this t0 does not merge with A.t0, B.t0 or C.t0,
  // so it is failed but not flaky.
  run.cases.push_back(named("t0", "REQ-A-001", "unit", TestOutcome::Failed, 1));  // no class
  TestCaseResult elsewhere = named("t1", "REQ-A-001", "unit", TestOutcome::Failed, 0);
  elsewhere.class_name = "A";
  // The class and name match an existing A.t1, and only the file sets this one apart. That makes
  // it a separate failed test and leaves the other A.t1 passed.
  elsewhere.file = "other_test.py";
  run.cases.push_back(elsewhere);
  // File, class and name all agree with B.t2, which passed in both files. This failure merges into
  // it and makes it flaky.
  TestCaseResult flaky = named("t2", "REQ-A-001", "unit", TestOutcome::Failed, 1);
  flaky.class_name = "B";
  run.cases.push_back(flaky);

  const TraceReport report = verify(run);
  const std::vector<BoundTest> tests = tests_of(report, "REQ-A-001", "unit");
  EXPECT_EQ(tests.size(), 3002u);
  EXPECT_EQ(report.verification->tests.size(), 3002u);
  std::vector<std::string> bad;
  for (const BoundTest& t : tests) {
    if (t.outcome != TestOutcome::Passed) {
      bad.push_back(std::string(t.class_name) + "." + std::string(t.name) +
                    (t.flaky ? " flaky" : ""));
    }
  }
  // Sorted so that the comparison does not depend on the order in which the stage lists its tests.
  std::sort(bad.begin(), bad.end());
  EXPECT_EQ(bad, (std::vector<std::string>{".t0", "A.t1", "B.t2 flaky"}));
}

TEST(BindTestResults, FlakyTestsAreCalledSoInTheirFinding) {
  // The failure comes first and the pass second, the reverse of the flaky case tested earlier. The
  // order of the results must not change the outcome.
  const Fixture run{{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}},
                    {test("B", "tests/a_test.cc", 2, TestOutcome::Failed, 0),
                     test("B", "tests/a_test.cc", 2, TestOutcome::Passed, 1)},
                    {"r1.xml", "r2.xml"}};
  const TraceReport report = verify(run);
  // The count has to hold before back() is read. Both missing_stage findings sort before
  // "test_failed", so the last finding is the one for REQ-A-001.
  ASSERT_EQ(report.findings.size(), 3u);  // and REQ-B-001's two missing stages
  EXPECT_EQ(report.findings.back().code, "test_failed");
  EXPECT_EQ(report.findings.back().message,
            "Test 'B' is flaky: it failed (result in r1.xml) and passed (result in r2.xml)");
}

// Every wording of a test's finding, with and without a class name.
TEST(BindTestResults, FindingsSayHowEachTestEnded) {
  struct Row {
    std::string_view name;
    std::vector<TestOutcome> outcomes;  // the one test's outcome in r1.xml, r2.xml, ...
    std::string class_name;
    std::string code;
    std::string message;
  };
  const Row rows[] = {
      {"failed", {TestOutcome::Failed}, "", "test_failed", "Test 'B' failed (result in r1.xml)"},
      {"errored, with a class",
       {TestOutcome::Errored},
       "A",
       "test_failed",
       "Test 'A.B' ended with an error (result in r1.xml)"},
      {"skipped",
       {TestOutcome::Skipped},
       "",
       "test_not_run",
       "Test 'B' was skipped (result in r1.xml)"},
      {"not run, with a class",
       {TestOutcome::NotRun},
       "A",
       "test_not_run",
       "Test 'A.B' did not run (result in r1.xml)"},
      {"errored after a pass, with a class",
       {TestOutcome::Passed, TestOutcome::Errored},
       "A",
       "test_failed",
       "Test 'A.B' is flaky: it ended with an error (result in r2.xml) and passed (result in "
       "r1.xml)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The empty third list replaces the default result file. Otherwise index 0 would name
    // /repo/build/results.xml and not r1.xml.
    Fixture run{{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}}, {}, {}};
    // Each outcome becomes a case of the same test in a result file of its own: index 0 is r1.xml,
    // index 1 is r2.xml. A row with two outcomes therefore tests the merge as well as the wording.
    for (uint32_t file = 0; file < row.outcomes.size(); ++file) {
      TestCaseResult c = test("B", "tests/a_test.cc", 2, row.outcomes[file], file);
      c.class_name = kept(row.class_name);
      run.cases.push_back(c);
      run.result_files.push_back("r" + std::to_string(file + 1) + ".xml");
    }
    const TraceReport report = verify(run);
    // Looked up by id, because the missing_stage findings of REQ-B-001 stand in the same list and
    // sort first.
    const auto finding =
        std::find_if(report.findings.begin(), report.findings.end(),
                     [](const Finding& f) { return f.requirement_id == "REQ-A-001"; });
    ASSERT_NE(finding, report.findings.end());
    EXPECT_EQ(finding->code, row.code);
    EXPECT_EQ(finding->message, row.message);
  }
}

// A test named by two spellings of its file, far apart among many cases,
// is still one test: both spellings resolve to the same repository path.
TEST(BindTestResults, SpellingsOfOneFileFarApartMergeIntoOneTest) {
  Fixture run{
      {{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}}, {}, {"r1.xml", "r2.xml"}};
  run.cases.push_back(test("B", "tests/a_test.cc", 2, TestOutcome::Failed, 0));
  for (int n = 0; n < 40; ++n) {
    run.cases.push_back(test("C" + std::to_string(n), "tests/a_test.cc", 10 + n));
  }
  // With the root /repo this is the same file as tests/a_test.cc. The pass joins the failure at
  // the start of the list, which makes the test flaky and leaves the verdict Failed.
  run.cases.push_back(test("B", "/repo/tests/a_test.cc", 2, TestOutcome::Passed, 1));
  const TraceReport report = verify(run);
  const std::vector<BoundTest> tests = tests_of(report, "REQ-A-001", "unit");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].path, "tests/a_test.cc");
  EXPECT_TRUE(tests[0].flaky);
  EXPECT_EQ(entry_of(report, "REQ-A-001").stages.at("unit").verdict, Verdict::Failed);
}

TEST(BindTestResults, SignOffsAndUntestedStagesKeepTheirMeaning) {
  // The sign-off covers the unit stage without a tag or a test. Such a stage has no result to wait
  // for, so its verdict stays None and its evidence completes it.
  Manifest manifest = manifest_with({requirement("REQ-A-001", {"impl", "unit"})}, {},
                                    {Signoff{"REQ-A-001", "unit", "https://ci/1", 0}});
  const Fixture run{{{"src/a.cc", "// [impl->REQ-A-001]\nint f();\n"}}, {test("f", "src/a.cc", 2)}};
  const TraceReport report = verify(run, manifest);
  const RequirementTrace& a = entry_of(report, "REQ-A-001");
  EXPECT_EQ(a.stages.at("unit").verdict, Verdict::None);
  EXPECT_TRUE(a.stages.at("unit").complete);
  EXPECT_EQ(a.stages.at("impl").verdict, Verdict::None);
  EXPECT_TRUE(a.is_complete());
  EXPECT_EQ(report.findings, std::vector<Finding>{});
}

TEST(BindTestResults, NoResultsAtAllLeaveEveryTaggedTestedStageWithoutAResult) {
  // Without any result files the tag of REQ-A-001 still calls for a result and ends at NoResult.
  // REQ-B-001 has no tag either, so its stage keeps None and remains simply missing.
  const Fixture run{{{"tests/a_test.cc", "// [unit->REQ-A-001]\nTEST(A, B) {}\n"}}, {}, {}};
  const TraceReport report = verify(run);
  EXPECT_EQ(entry_of(report, "REQ-A-001").stages.at("unit").verdict, Verdict::NoResult);
  EXPECT_EQ(entry_of(report, "REQ-B-001").stages.at("unit").verdict, Verdict::None);
}

TEST(LeadInLines, TellsWhatMayStandBetweenATagAndItsTest) {
  struct Case {
    std::string_view name;
    Lang lang;
    std::string_view text;
    // One flag per line of the text, true where a tag may look past the line for its test. The
    // newline at the end of the text adds no further entry.
    std::vector<bool> quiet;
  };
  // In the C++ text "int b;  // y" is not quiet, since code in front of a comment makes it a code
  // line. In the Python text the decorator stays open until its bracket closes, so "b)" on the
  // next line still belongs to it, and only "def f()" ends the run. The Rust line counts as an
  // attribute despite the carriage return at its end.
  const Case cases[] = {
      {"C++ comments, a block comment and an attribute",
       Lang::Cpp,
       "int a;\n\n/* one\n   two */\n[[maybe_unused]]\n  // x\nint b;  // y\n",
       {false, true, true, true, true, true, false}},
      {"Python docstring lines and a decorator running on",
       Lang::Python,
       "x = 1\n\"\"\"doc\nstill doc\"\"\"\n@mark(a,\n      b)\ndef f(): pass\n",
       {false, true, true, true, true, false}},
      {"Rust attribute, carriage returns", Lang::Rust, "#[test]\r\nfn f() {}\r\n", {true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lead_in_lines(c.text, c.lang), c.quiet) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
