// How a report with bound test results is shown: the verdict and the bound
// tests in the JSON document and the HTML report's data, the verdict on the listing's stage line,
// and the note on the review prompt's row.
#include <gtest/gtest.h>

#include "output/html.h"
#include "output/output.h"
#include "trace/trace_fixtures.h"
#include "zandrel/review.h"
#include "zandrel/verification.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// REQ-A-001 (Alpha, unit required) tagged above the test A.Works, which
// failed.
TraceReport failed_test_report() {
  Requirement a = requirement("REQ-A-001", {"unit"});
  a.title = "Alpha";
  const Manifest manifest = manifest_with({a});
  ScanResult scan;
  scan.hits = {hit("unit", "REQ-A-001", "tests/a_test.cc", 1)};
  TestCaseResult works;
  works.name = "Works";
  // Class and name are joined as 'A.Works' in the finding's message.
  works.class_name = "A";
  works.file = "tests/a_test.cc";
  works.line = 2;
  works.outcome = TestOutcome::Failed;
  // Verification runs on a finished trace: verify_trace takes the report of build_trace and adds
  // the verdicts. The failed result leaves unit incomplete although its tag stays listed as
  // evidence.
  return verify_trace(build_trace(manifest, scan), manifest,
                      TestResults{.files = {"build/unit.xml"}, .cases = {works}},
                      VerifyOptions{.root = "/repo", .files = {}, .read_source = {}});
}

TEST(VerdictRendering, JsonCarriesTheVerdictTheTestsAndTheCounts) {
  const TraceReport report = failed_test_report();
  EXPECT_EQ(render_json(report, {&report.requirements[0]}), R"json({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 1,
    "completeCount": 0,
    "incompleteCount": 1,
    "findingCount": 1,
    "testVerdicts": {
      "passed": 0,
      "failed": 1,
      "notRun": 0,
      "noResult": 0
    },
    "testResultFiles": [
      "build/unit.xml"
    ]
  },
  "requirements": [
    {
      "id": "REQ-A-001",
      "title": "Alpha",
      "requiredStages": [
        "unit"
      ],
      "stages": {
        "doc": {
          "complete": false,
          "evidence": []
        },
        "impl": {
          "complete": false,
          "evidence": []
        },
        "int": {
          "complete": false,
          "evidence": []
        },
        "unit": {
          "complete": false,
          "evidence": [
            {
              "path": "tests/a_test.cc",
              "line": 1
            }
          ],
          "verdict": "failed",
          "tests": [
            {
              "name": "Works",
              "className": "A",
              "path": "tests/a_test.cc",
              "line": 2,
              "status": "failed",
              "resultFile": "build/unit.xml"
            }
          ]
        }
      }
    }
  ],
  "findings": [
    {
      "code": "test_failed",
      "severity": "must",
      "requirementId": "REQ-A-001",
      "stage": "unit",
      "path": "tests/a_test.cc",
      "line": 2,
      "message": "Test 'A.Works' failed (result in build/unit.xml)"
    }
  ]
})json");
}

TEST(VerdictRendering, ListingMarksTheVerdictBeforeNotRequired) {
  // Not const, because the int stage is overwritten after verification. Its verdict is therefore
  // set by hand and has no test result or finding behind it.
  TraceReport report = failed_test_report();
  // A passed stage that is not required shows both marks.
  report.requirements[0].stages.at("int") =
      StageTrace{{testing::file("tests/b_test.cc", 3)}, true, Verdict::Passed};
  // Points into report.findings, so that vector must not change before the call.
  std::vector<const Finding*> findings{&report.findings[0]};
  // The mark follows completeness and not the presence of evidence: unit prints "[--]" but still
  // lists its tag.
  EXPECT_EQ(render_requirement_text(report.requirements[0], findings, report.all_stages),
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [unit]\n"
            "  [--] doc (not required)\n"
            "  [--] impl (not required)\n"
            "  [--] unit (tests failed)\n"
            "        tests/a_test.cc:1\n"
            "  [OK] int (tests passed) (not required)\n"
            "        tests/b_test.cc:3\n"
            "  findings:\n"
            "    [must] test_failed REQ-A-001 stage=unit tests/a_test.cc:2 \u2014 Test 'A.Works' "
            "failed (result in build/unit.xml)\n");
}

TEST(VerdictRendering, ReviewRowsNoteTheVerdictOfTheirStage) {
  const std::string prompt = review::run(failed_test_report()).agent_prompt;
  // The newlines on both sides make the search match a whole row, so extra text before the stage
  // or after the note would fail.
  EXPECT_NE(prompt.find("\n- unit  tests/a_test.cc:1  (its tests failed)\n"), std::string::npos)
      << prompt;
}

// The page's data adds the verdict per stage and the bound tests only when
// results were given; a test bound to two stages is listed once.
TEST(VerdictRendering, HtmlDataCarriesVerdictsAndEachTestOnce) {
  // REQ-A-001 and REQ-B-001 both tagged above the test A.Works, which failed.
  const Manifest manifest =
      manifest_with({requirement("REQ-A-001", {"unit"}), requirement("REQ-B-001", {"unit"})});
  ScanResult scan;
  // Both tags stand on the same line of the same file, so the one test result is bound to both
  // requirements.
  scan.hits = {hit("unit", "REQ-A-001", "tests/a_test.cc", 1),
               hit("unit", "REQ-B-001", "tests/a_test.cc", 1)};
  TestCaseResult works;
  works.name = "Works";
  works.class_name = "A";
  works.file = "tests/a_test.cc";
  works.line = 2;
  works.outcome = TestOutcome::Failed;
  // Kept apart from the verified report so that the same trace can be rendered without results at
  // the end.
  const TraceReport untested = build_trace(manifest, scan);
  const TraceReport report =
      verify_trace(untested, manifest, TestResults{.files = {"build/unit.xml"}, .cases = {works}},
                   VerifyOptions{.root = "/repo", .files = {}, .read_source = {}});
  const ReportContext context{.report = report, .manifest = manifest, .tool_version = "1"};
  const std::string data = render_html_data(context);
  // A case is a row of positional values. The brackets that close right after the first row show
  // that the test is listed once though two requirements use it.
  EXPECT_NE(data.find(R"("tests":{"cases":[["Works","A","tests/a_test.cc",2,"failed",)"
                      R"("build/unit.xml",0,""]]},)"),
            std::string::npos)
      << data;
  // Stages are positions in the order doc, impl, unit, int. Both rows require [2], which is unit,
  // and both hold [0] in the third slot of their last list, the index of the single case above.
  EXPECT_NE(data.find(R"(["REQ-A-001","",-1,0,[2],[[],[],[0,1],[]],[0,0,2,0],[[],[],[0],[]]],)"
                      R"(["REQ-B-001","",-1,0,[2],[[],[],[0,1],[]],[0,0,2,0],[[],[],[0],[]]]])"),
            std::string::npos)
      << data;

  const ReportContext plain{.report = untested, .manifest = manifest, .tool_version = "1"};
  // The quotes are part of the search text: the evidence path tests/a_test.cc contains the bare
  // word, so only the quoted key tells whether test data was written.
  EXPECT_EQ(render_html_data(plain).find("\"tests\""), std::string::npos);
}

}  // namespace
}  // namespace zandrel
