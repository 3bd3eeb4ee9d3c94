// End-to-end runs of `zandrel check` with test results: the verdicts in the
// listing and the JSON document, where result files are looked for, and the
// usage errors of result files that cannot be had.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

// Two requirements tagged above two GoogleTest tests; the results say that
// the first passed and the second failed.
void write_tested_repo(const TempRepo& repo, const std::string& manifest_tail = "") {
  // Each requirement needs only the unit stage, so its single unit tag decides whether it is
  // complete. The tail lands after the last [[requirements]] table, so it must open a table of its
  // own, as "[tests]\n" does; a bare key would become part of REQ-B-001.
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "required_stages = [\"unit\"]\n"
             "[[requirements]]\n"
             "id = \"REQ-B-001\"\n"
             "required_stages = [\"unit\"]\n" +
                 manifest_tail);
  repo.write("tests/login_test.cc",
             "// [unit->REQ-A-001]\n"
             "TEST(Login, Works) {}\n"
             "// [unit->REQ-B-001]\n"
             "TEST(Login, Fails) { EXPECT_TRUE(ok()); }\n");
  // Each testcase repeats the file and line of one test above. The first has no child element and
  // counts as passed; the second holds a failure element and counts as failed. The failure's own
  // message does not reach the expected finding, which names only the test and the result file.
  repo.write("build/results.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<testsuites tests=\"2\" failures=\"1\" name=\"AllTests\">\n"
             "  <testsuite name=\"Login\" tests=\"2\" failures=\"1\">\n"
             "    <testcase name=\"Works\" file=\"tests/login_test.cc\" line=\"2\" status=\"run\" "
             "result=\"completed\" classname=\"Login\" />\n"
             "    <testcase name=\"Fails\" file=\"tests/login_test.cc\" line=\"4\" status=\"run\" "
             "result=\"completed\" classname=\"Login\">\n"
             "      <failure message=\"Value of: ok()\" type=\"\"><![CDATA[Value of: ok()]]>"
             "</failure>\n"
             "    </testcase>\n"
             "  </testsuite>\n"
             "</testsuites>\n");
}

// Compared byte for byte by two tests, one that names the result file on the command line and one
// that finds it through the manifest, so both routes must print the same root-relative paths.
// REQ-B-001 has its tag listed and is still marked [--], because a failed test outweighs the tag.
constexpr std::string_view TESTED_LISTING =
    "REQ-A-001\n"
    "  required stages: [unit]\n"
    "  [--] doc (not required)\n"
    "  [--] impl (not required)\n"
    "  [OK] unit (tests passed)\n"
    "        tests/login_test.cc:1\n"
    "  [--] int (not required)\n"
    "\n"
    "REQ-B-001\n"
    "  required stages: [unit]\n"
    "  [--] doc (not required)\n"
    "  [--] impl (not required)\n"
    "  [--] unit (tests failed)\n"
    "        tests/login_test.cc:3\n"
    "  [--] int (not required)\n"
    "  findings:\n"
    "    [must] test_failed REQ-B-001 stage=unit tests/login_test.cc:4 \u2014 Test 'Login.Fails' "
    "failed (result in build/results.xml)\n"
    "\n"
    "2 requirement(s), 1 complete, 1 incomplete, 1 finding(s)\n";

TEST(CheckTestResults, AFailedTestFailsItsStageAndTheRun) {
  TempRepo repo;
  write_tested_repo(repo);
  // The result file is given relative to the directory the command runs in, which here is also the
  // repository root.
  const RunResult r =
      run_zandrel({"check", "--test-results", "build/results.xml"}, "", repo.root());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, TESTED_LISTING);

  // Without results the same repository is complete: the tags alone count.
  const RunResult plain = run_zandrel({"check"}, "", repo.root());
  // Exit 0 here shows that the failure above came from the results alone and not from the
  // repository.
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("  [OK] unit\n        tests/login_test.cc:3\n"), std::string::npos);

  // The gate works on the new findings as on every other.
  const RunResult never = run_zandrel(
      {"check", "--test-results", "build/results.xml", "--fail-on", "never"}, "", repo.root());
  // The finding is still made, but with --fail-on never it no longer turns into exit 1.
  EXPECT_EQ(never.status, 0) << never.err;

  // A baseline holding the failure lets the run pass; annotations carry it
  // like any finding.
  const RunResult baseline = run_zandrel({"check", "--test-results", "build/results.xml",
                                          "--fail-on", "never", "--output", "json=baseline.json"},
                                         "", repo.root());
  // The next run reads the baseline.json written here, so going on without it would be pointless.
  // With --fail-on never the test_failed finding cannot cause exit 1, and any other status than 0
  // means the baseline run itself went wrong.
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const RunResult known =
      run_zandrel({"check", "--test-results", "build/results.xml", "--baseline", "baseline.json"},
                  "", repo.root());
  // The results still hold the same failure, and --fail-on is back at its default, so only the
  // baseline can have brought the status down to 0.
  EXPECT_EQ(known.status, 0) << known.err;
  const RunResult github = run_zandrel(
      {"check", "--test-results", "build/results.xml", "--format", "github"}, "", repo.root());
  // Without the baseline and without --fail-on never, the status is 1 again in this format too.
  EXPECT_EQ(github.status, 1) << github.err;
  EXPECT_EQ(github.out,
            "::error file=tests/login_test.cc,line=4,title=test_failed REQ-B-001 stage=unit::Test "
            "'Login.Fails' failed (result in build/results.xml)\n"
            "2 requirement(s), 1 complete, 1 incomplete, 1 finding(s)\n");
}

TEST(CheckTestResults, JsonCarriesVerdictsAndCountsOnlyWithResults) {
  TempRepo repo;
  write_tested_repo(repo);
  // Here a directory is given, and by its absolute path. The document must still name the file
  // found in it as "build/results.xml", relative to the root.
  const RunResult r =
      run_zandrel({"check", "--format", "json", "--test-results", (repo.root() / "build").string()},
                  "", repo.root());
  EXPECT_EQ(r.status, 1) << r.err;
  // The fragments keep their indentation and line feeds, so they fix nesting and key order without
  // fixing the whole document. One passed and one failed test give the counts 1, 1, 0, 0; counts
  // of zero are written out. The list of files closes without a comma, so it is the last key of
  // its object.
  for (std::string_view part : {
           "    \"testVerdicts\": {\n"
           "      \"passed\": 1,\n"
           "      \"failed\": 1,\n"
           "      \"notRun\": 0,\n"
           "      \"noResult\": 0\n"
           "    },\n"
           "    \"testResultFiles\": [\n"
           "      \"build/results.xml\"\n"
           "    ]\n",
           "          \"verdict\": \"passed\",\n"
           "          \"tests\": [\n"
           "            {\n"
           "              \"name\": \"Works\",\n"
           "              \"className\": \"Login\",\n"
           "              \"path\": \"tests/login_test.cc\",\n"
           "              \"line\": 2,\n"
           "              \"status\": \"passed\",\n"
           "              \"resultFile\": \"build/results.xml\"\n"
           "            }\n"
           "          ]\n",
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin\n" << r.out;
  }
  // The search is case-sensitive: "verdict" does not match inside "testVerdicts", so each key
  // needs a check of its own.
  const RunResult plain = run_zandrel({"check", "--format", "json"}, "", repo.root());
  EXPECT_EQ(plain.out.find("verdict"), std::string::npos);
  EXPECT_EQ(plain.out.find("testVerdicts"), std::string::npos);
}

TEST(CheckTestResults, TheManifestNamesDefaultsThatTheCommandLineReplaces) {
  TempRepo repo;
  // The pattern "**" also matches no directory at all, so build/results.xml is found although it
  // lies directly in build.
  write_tested_repo(repo, "[tests]\nresults = [\"build/**/*.xml\"]\n");
  // Run from elsewhere: the manifest's locations are relative to the root.
  const RunResult from_manifest =
      run_zandrel({"check", "--root", repo.root().string()}, "", repo.root().parent_path());
  EXPECT_EQ(from_manifest.status, 1) << from_manifest.err;
  // The whole listing is equal to that of a run inside the repository, so the printed paths do not
  // depend on the working directory either.
  EXPECT_EQ(from_manifest.out, TESTED_LISTING);

  // This file turns the verdicts round: Login.Fails has no failure element and so passes, and
  // Login.Works is absent. If the manifest's files were read as well, REQ-A-001 would show as
  // passed and the checks below would notice.
  repo.write("other/none.xml",
             "<testsuites><testsuite name=\"s\"><testcase name=\"Fails\" classname=\"Login\" "
             "file=\"tests/login_test.cc\" line=\"4\"/></testsuite></testsuites>\n");
  const RunResult replaced =
      run_zandrel({"check", "--test-results", "other/none.xml"}, "", repo.root());
  // The status is 1 for another reason than before: REQ-A-001 now has a tag whose test has no
  // result, and that does not satisfy the stage.
  EXPECT_EQ(replaced.status, 1) << replaced.err;
  // Only the file given counts: it holds no result for the first tag.
  EXPECT_NE(replaced.out.find("  [--] unit (no test result)\n        tests/login_test.cc:1\n"),
            std::string::npos)
      << replaced.out;
  EXPECT_NE(replaced.out.find("  [OK] unit (tests passed)\n        tests/login_test.cc:3\n"),
            std::string::npos)
      << replaced.out;
}

TEST(CheckTestResults, ResultsThatCannotBeHadAreUsageErrorsBeforeAnythingIsWritten) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string manifest_tail;
    std::string err;
  };
  // The cases cover a plain path, a glob, a location from the manifest and a second command. In
  // each the message quotes the location as it was given, not resolved against the root.
  const Case cases[] = {
      {"a file that is not there",
       {"check", "--test-results", "nowhere.xml"},
       "",
       "zandrel check: test results: no file matches 'nowhere.xml'\n"},
      {"a glob that matches nothing",
       {"check", "--test-results", "build/*.json"},
       "",
       "zandrel check: test results: no file matches 'build/*.json'\n"},
      {"the manifest's location",
       {"check"},
       "[tests]\nresults = [\"out/unit.xml\"]\n",
       "zandrel check: test results: no file matches 'out/unit.xml'\n"},
      {"review too",
       {"review", "--test-results", "nowhere.xml"},
       "",
       "zandrel review: test results: no file matches 'nowhere.xml'\n"},
  };
  for (const Case& c : cases) {
    TempRepo repo;
    write_tested_repo(repo, c.manifest_tail);
    std::vector<std::string> args = c.args;
    // Only check is asked to write a report, so that a report.json left behind would show that
    // output began before the results were found.
    if (args[0] == "check") {
      args.insert(args.end(), {"--output", "json=report.json"});
    }
    const RunResult r = run_zandrel(args, "", repo.root());
    // Exit 2 keeps a usage error apart from exit 1, which stands for findings.
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(fs::exists(repo.root() / "report.json")) << c.name;
  }
}

}  // namespace
}  // namespace zandrel::testing
