// The [tests] table: where the build's test results are and which stages
// they verify, with its defaults and the errors it can raise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// Fixture for the [tests] tests. GoogleTest builds a new fixture object for each test, so each one
// has its own TempRepo, whose base is handed to the loader.
class TestSettings : public ::testing::Test {
 protected:
  Result<Manifest, ManifestError> load_from(std::string_view tests_section) {
    return load_text("[stages.qa]\n[tests]\n" + std::string(tests_section) +
                         "\n[[requirements]]\nid = \"REQ-A-001\"\n",
                     repo_.base());
  }
  TempRepo repo_;
};

// Has no [tests] header at all, so it calls load_text directly; load_from would write one.
TEST_F(TestSettings, WithoutTheTableNoResultsAndUnitAndIntAreTested) {
  auto loaded = load_text("[[requirements]]\nid = \"REQ-A-001\"\n", repo_.base());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().test_results, std::vector<std::string>{});
  EXPECT_EQ(loaded.value().tested_stages, (std::vector<std::string>{"unit", "int"}));
  EXPECT_EQ(loaded.value().warnings, std::vector<std::string>{});
}

// The second "qa" is dropped and the first keeps its place, giving qa, unit. The absolute path and
// the glob come back unchanged, neither resolved nor expanded.
TEST_F(TestSettings, ResultsAndStagesAreKeptAsWrittenOnceEach) {
  auto loaded = load_from(
      "results = [\"build/test-results/**/*.xml\", \"/abs/out.xml\", \"reports\"]\n"
      "stages = [\"qa\", \"unit\", \"qa\"]");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().test_results,
            (std::vector<std::string>{"build/test-results/**/*.xml", "/abs/out.xml", "reports"}));
  EXPECT_EQ(loaded.value().tested_stages, (std::vector<std::string>{"qa", "unit"}));
  EXPECT_EQ(loaded.value().warnings, std::vector<std::string>{});
}

TEST_F(TestSettings, AnUnknownKeyIsAWarningWithASuggestion) {
  auto loaded = load_from("result = [\"a.xml\"]");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(
      loaded.value().warnings,
      std::vector<std::string>{"unknown key 'result' in tests at line 3; did you mean 'results'?"});
}

// One faulty section and the full message it must give; the name only labels a failing case.
struct BadCase {
  std::string_view name;
  std::string_view tests_section;
  std::string_view message;
};

// Columns count from 1 and point at the value: in `stages = "unit"` the opening quote is character
// 10, and in `results = [1]` the 1 is character 12.
TEST_F(TestSettings, RejectsFaultsWithTheirWholeMessage) {
  const BadCase cases[] = {
      {"stage outside the stage set", "stages = [\"unit\", \"smoke\"]",
       "manifest_error: invalid stage 'smoke' in tests.stages"},
      {"stage names are case-sensitive", "stages = [\"Unit\"]",
       "manifest_error: invalid stage 'Unit' in tests.stages"},
      {"no stage at all", "stages = []",
       "manifest_error: tests stages is empty (expected at least one stage)"},
      {"stages that are not a list", "stages = \"unit\"",
       "manifest_error: cannot parse zandrel.toml (tests.stages: expected array, found string at "
       "line 3, column 10)"},
      {"empty result location", "results = [\"\"]",
       "manifest_error: tests results entry is empty (expected a file, directory or glob)"},
      {"broken glob", "results = [\"out/[a.xml\"]",
       "manifest_error: tests results 'out/[a.xml' is not a valid glob pattern"},
      {"results that are not a list", "results = \"out.xml\"",
       "manifest_error: cannot parse zandrel.toml (tests.results: expected array, found string "
       "at line 3, column 11)"},
      {"result that is not a string", "results = [1]",
       "manifest_error: cannot parse zandrel.toml (tests.results[0]: expected string, found "
       "integer at line 3, column 12)"},
  };
  for (const BadCase& c : cases) {
    auto loaded = load_from(c.tests_section);
    // Must stop the test here, because the next line reads the error, which exists only when
    // loading failed.
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
  auto not_a_table = load_text("tests = 1\n[[requirements]]\nid = \"REQ-A-001\"\n", repo_.base());
  ASSERT_FALSE(not_a_table.ok());
  EXPECT_EQ(not_a_table.error().message,
            "manifest_error: cannot parse zandrel.toml (tests: expected table, found integer at "
            "line 1, column 9)");
}

}  // namespace
}  // namespace zandrel
