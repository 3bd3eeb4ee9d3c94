// End-to-end: manifest warnings on standard error, every output unchanged
// beside them, and --strict, which makes the first warning the manifest error
// on every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// The priority set here equals the default. In the misspelt copy the key is ignored and the
// requirement falls back to must, so both manifests mean the same and their outputs can be
// compared. With another priority here, the reports could differ.
constexpr const char* CLEAN_MANIFEST =
    "[[requirements]]\n"
    "id = \"REQ-A-001\"\n"
    "title = \"Users sign in with their email address\"\n"
    "priority = \"must\"\n"
    "required_stages = [\"doc\", \"impl\"]\n";

// The same manifest with the priority key misspelt.
constexpr const char* MISSPELT_MANIFEST =
    "[[requirements]]\n"
    "id = \"REQ-A-001\"\n"
    "title = \"Users sign in with their email address\"\n"
    "prioirty = \"must\"\n"
    "required_stages = [\"doc\", \"impl\"]\n";

// The text has no 'warning: ' or 'manifest_error: ' in front, because the tests add the one they
// expect. The 4 is the line of the misspelt key counted from the [[requirements]] header, so
// adding lines above that key changes it.
constexpr const char* MISSPELT_WARNING =
    "unknown key 'prioirty' in requirements[REQ-A-001] at line 4; did you mean 'priority'?";

// A change adding the documentation tag, for `diff --diff-file -`.
constexpr const char* DOC_DIFF =
    "diff --git a/a.md b/a.md\n"
    "--- /dev/null\n"
    "+++ b/a.md\n"
    "@@ -0,0 +1 @@\n"
    "+[doc->REQ-A-001]\n";

// The doc stage gets its evidence but impl does not, and REQ-Z-999 is not declared. The reports
// therefore have a gap and a finding to show, which makes comparing them worthwhile.
void write_sources(const TempRepo& repo) {
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("src/a.rs", "// [impl->REQ-Z-999]\n");
}

// Every command, with the arguments that make it run in `root`.
std::vector<std::vector<std::string>> every_command(const std::string& root) {
  // The order is fixed, so the same index in two of these lists names the same command for two
  // repositories. The diff entry reads its change from standard input, which is why callers pass
  // DOC_DIFF to every run.
  return {
      {"check", "--root", root},  {"check", "--root", root, "--format", "json"},
      {"lint", "--root", root},   {"lint", "--root", root, "--format", "prompt"},
      {"review", "--root", root}, {"diff", "--root", root, "--diff-file", "-"},
  };
}

// This builds the label that tells which command line failed inside a loop.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

// [unit->ZR-MANIFEST-WARN-001]
TEST(ManifestWarningsCommandTest, WarningsGoToStandardErrorAndChangeNothingElse) {
  TempRepo clean;
  clean.write("zandrel.toml", CLEAN_MANIFEST);
  write_sources(clean);
  TempRepo misspelt;
  misspelt.write("zandrel.toml", MISSPELT_MANIFEST);
  write_sources(misspelt);

  const std::vector<std::vector<std::string>> clean_runs = every_command(clean.root().string());
  const std::vector<std::vector<std::string>> misspelt_runs =
      every_command(misspelt.root().string());
  for (size_t i = 0; i < clean_runs.size(); ++i) {
    const RunResult before = run_zandrel(clean_runs[i], DOC_DIFF);
    const RunResult after = run_zandrel(misspelt_runs[i], DOC_DIFF);
    // The clean manifest must cause no warning of its own, or the comparison with the misspelt one
    // would prove nothing.
    EXPECT_EQ(before.err, "") << joined(clean_runs[i]);
    EXPECT_EQ(after.err, std::string("warning: ") + MISSPELT_WARNING + "\n")
        << joined(misspelt_runs[i]);
    // The outputs differ only where they name the repository's directory.
    std::string expected = before.out;
    // The loop swaps one directory for the other in the expected text. The condition stores each
    // match in `at` and the next search goes on from there, so the loop ends once find returns
    // npos. replace takes the length of the old path, so the two paths may differ in length.
    for (size_t at = 0; (at = expected.find(clean.root().string(), at)) != std::string::npos;) {
      expected.replace(at, clean.root().string().size(), misspelt.root().string());
    }
    EXPECT_EQ(after.out, expected) << joined(misspelt_runs[i]);
    EXPECT_EQ(after.status, before.status) << joined(misspelt_runs[i]);
  }
}

// [unit->ZR-MANIFEST-STRICT-001]
TEST(ManifestWarningsCommandTest, StrictMakesTheFirstWarningTheManifestErrorOnEveryCommand) {
  TempRepo misspelt;
  misspelt.write("zandrel.toml", MISSPELT_MANIFEST);
  write_sources(misspelt);
  TempRepo clean;
  clean.write("zandrel.toml", CLEAN_MANIFEST);
  write_sources(clean);

  // args is a copy, so adding --strict changes neither the list nor the next command.
  for (std::vector<std::string> args : every_command(misspelt.root().string())) {
    args.push_back("--strict");
    const RunResult r = run_zandrel(args, DOC_DIFF);
    EXPECT_EQ(r.status, 2) << joined(args);
    // An empty output shows that the command stops at the manifest, before it prints any part of
    // its report.
    EXPECT_EQ(r.out, "") << joined(args);
    EXPECT_EQ(r.err, std::string("manifest_error: ") + MISSPELT_WARNING + "\n") << joined(args);
  }
  // A manifest without warnings runs as it would without the flag.
  for (std::vector<std::string> args : every_command(clean.root().string())) {
    // This run has to come before --strict is added, because both runs use the same args.
    const RunResult plain = run_zandrel(args, DOC_DIFF);
    args.push_back("--strict");
    const RunResult strict = run_zandrel(args, DOC_DIFF);
    EXPECT_EQ(strict.status, plain.status) << joined(args);
    EXPECT_EQ(strict.out, plain.out) << joined(args);
    EXPECT_EQ(strict.err, "") << joined(args);
  }
}

TEST(ManifestWarningsCommandTest, AManifestThatFailsShowsItsErrorAlone) {
  TempRepo repo;
  // This manifest has a misspelt key, which alone would be a warning, and an invalid priority,
  // which is an error. The misspelt key comes first in the file, yet the error is what gets
  // reported, with or without --strict.
  repo.write("zandrel.toml",
             "[scan]\nexlcude = []\n[[requirements]]\nid = \"x\"\npriority = \"high\"\n");
  for (const bool strict : {false, true}) {
    std::vector<std::string> args = {"check", "--root", repo.root().string()};
    if (strict) args.push_back("--strict");
    const RunResult r = run_zandrel(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "manifest_error: invalid priority 'high' in requirements[x] (expected must, should, "
              "or could)\n");
  }
}

TEST(ManifestWarningsCommandTest, NoRequirementsWarnsAndLeavesTheReportAsItWas) {
  TempRepo repo;
  repo.write("zandrel.toml", "[scan]\nroots = [\".\"]\n");
  const RunResult text = run_zandrel({"check", "--root", repo.root().string()});
  // A warning doesn't affect the status: with no requirements there is nothing incomplete, so
  // check succeeds.
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "0 requirement(s), 0 complete, 0 incomplete, 0 finding(s)\n");
  EXPECT_EQ(text.err, "warning: zandrel.toml declares no requirements, so nothing is traced\n");

  const RunResult json = run_zandrel({"check", "--root", repo.root().string(), "--format", "json"});
  EXPECT_EQ(json.status, 0);
  // The JSON document keeps its full layout with zero counts and empty lists. The warning stays on
  // standard error, so a program that parses standard output never meets it.
  EXPECT_EQ(json.out, R"({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 0,
    "completeCount": 0,
    "incompleteCount": 0,
    "findingCount": 0
  },
  "requirements": [],
  "findings": []
}
)");
  EXPECT_EQ(json.err, "warning: zandrel.toml declares no requirements, so nothing is traced\n");

  // The same text that was a warning above is now the error, and the report of zeros is not
  // printed.
  const RunResult strict = run_zandrel({"check", "--root", repo.root().string(), "--strict"});
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.err,
            "manifest_error: zandrel.toml declares no requirements, so nothing is traced\n");
}

TEST(ManifestWarningsCommandTest, EveryWarningOnItsOwnLineInLineOrder) {
  TempRepo repo;
  // The misspelt table name means that its requirement is not read at all, so the manifest also
  // counts as declaring none. One mistake thus leads to two of the three warnings. The id inside
  // the unknown table gets no warning of its own.
  repo.write("zandrel.toml",
             "[[requirement]]\nid = \"REQ-A-001\"\n[scan]\nexlcude = [\"vendor/**\"]\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  EXPECT_EQ(r.status, 0);
  // The two unknown keys are reported by line, 1 and then 4. The warning about missing
  // requirements concerns the whole file, has no line number and comes last.
  EXPECT_EQ(r.err,
            "warning: unknown key 'requirement' at line 1; did you mean 'requirements'?\n"
            "warning: unknown key 'exlcude' in scan at line 4; did you mean 'exclude'?\n"
            "warning: zandrel.toml declares no requirements, so nothing is traced\n");
}

TEST(ManifestWarningsCommandTest, AnIdNoTagCanNameIsCaughtOnDayOne) {
  TempRepo repo;
  // The id lacks the REQ- prefix and contains an underscore, which segments may not have. It is
  // still accepted as an id, so without the warning the requirement would just look incomplete.
  repo.write("zandrel.toml", "[[requirements]]\nid = \"SWR_12\"\nrequired_stages = [\"impl\"]\n");
  repo.write("a.c", "// [impl->SWR_12]\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  // The tag in a.c spells the id exactly as the manifest does, yet it gives no evidence for the
  // impl stage. The requirement stays incomplete, and the warning is what explains why.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "warning: requirement id 'SWR_12' at line 2 can never be named by a tag (a tag's id is "
            "'REQ-' followed by segments of A-Z and 0-9 joined by single '-'; [scan] id_prefixes "
            "sets the prefixes)\n");
}

}  // namespace
}  // namespace zandrel::testing
