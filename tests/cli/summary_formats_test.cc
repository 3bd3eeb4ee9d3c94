// End-to-end runs of `zandrel check --format junit|markdown`: the same exit
// status as the other formats, the document on standard output alone.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// The version the binary reports, e.g. "0.1.0".
std::string version() {
  // Asking the binary keeps the expected Markdown footer right when the version changes. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  const RunResult r = run_zandrel({"--version"});
  const std::string prefix = "zandrel ";
  EXPECT_TRUE(r.out.starts_with(prefix) && r.out.ends_with("\n")) << r.out;
  // Cuts the prefix and the final line break: "zandrel 0.1.0\n" has 14 characters, less 8 and 1
  // leaves the 5 of "0.1.0".
  return r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
}

// REQ-A-001 lacks its implementation; REQ-Z-999 is not declared.
void write_gap_repo(const TempRepo& repo) {
  // The title holds a pipe and angle brackets, which mean something in a Markdown table or in
  // markup, so each format has to show its own escaping.
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "title = \"Alpha | <b>\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("ghost.rs", "// [impl->REQ-Z-999]\n");
}

TEST(SummaryFormatsCommandTest, GapsExitOneWithTheWholeDocument) {
  TempRepo repo;
  write_gap_repo(repo);
  const RunResult junit =
      run_zandrel({"check", "--root", repo.root().string(), "--format", "junit"});
  // Findings give status 1 while standard error stays empty, so a caller can store standard output
  // as the document.
  EXPECT_EQ(junit.status, 1) << junit.err;
  EXPECT_EQ(junit.err, "");
  // Each suite holds one failed case, the incomplete requirement and the finding that belongs to
  // no declared requirement, which makes the 2 tests and 2 failures of the root element. XML
  // escapes the angle brackets of the title and leaves the pipe alone.
  EXPECT_EQ(
      junit.out,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"zandrel check\" tests=\"2\" failures=\"2\" errors=\"0\">\n"
      "  <testsuite name=\"requirements\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"zandrel.requirements\" name=\"REQ-A-001\">\n"
      "      <failure type=\"missing_stage\" message=\"missing stage: impl\">REQ-A-001 \u2014 "
      "Alpha | &lt;b&gt;\n"
      "[must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
      "implementation evidence</failure>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "  <testsuite name=\"findings\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
      "    <testcase classname=\"zandrel.findings\" name=\"undeclared_id REQ-Z-999 ghost.rs:1\" "
      "file=\"ghost.rs\">\n"
      "      <failure type=\"undeclared_id\" message=\"Tag references an ID not declared in "
      "the manifest\">[must] undeclared_id REQ-Z-999 ghost.rs:1 \u2014 Tag references an ID "
      "not declared in the manifest</failure>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");

  const RunResult markdown =
      run_zandrel({"check", "--root", repo.root().string(), "--format", "markdown"});
  // In the table below, doc is covered 1 of 1 and impl 0 of 1, giving 100.0% and 0.0%. Stages that
  // nobody requires show a dash, since there is nothing to divide by. The pipe, the angle brackets
  // and the underscore of undeclared_id are escaped with backslashes.
  EXPECT_EQ(markdown.status, 1) << markdown.err;
  EXPECT_EQ(markdown.err, "");
  // The heading names the repository: the root directory's name by default.
  EXPECT_EQ(markdown.out,
            "## zandrel check \u2014 " + repo.root().filename().string() +
                "\n"
                "\n"
                "\u274C **0 of 1 requirement complete; 2 findings.**\n"
                "\n"
                "### Coverage by stage\n"
                "\n"
                "| Stage | Required | Covered | Percent |\n"
                "|:--|--:|--:|--:|\n"
                "| doc | 1 | 1 | 100.0% |\n"
                "| impl | 1 | 0 | 0.0% |\n"
                "| unit | 0 | 0 | \u2014 |\n"
                "| int | 0 | 0 | \u2014 |\n"
                "\n"
                "### Incomplete requirements\n"
                "\n"
                "- **must** REQ-A-001 \u2014 Alpha \\| \\<b\\>: missing impl\n"
                "\n"
                "### Other findings\n"
                "\n"
                "- **must** undeclared\\_id REQ-Z-999 ghost.rs:1 \u2014 Tag references an ID not "
                "declared in the manifest\n"
                "\n"
                "Checked by zandrel " +
                version() + ".\n");
}

TEST(SummaryFormatsCommandTest, CleanRepositoryExitsZero) {
  TempRepo repo;
  // Doc is the one required stage, so the single tag in a.md completes the requirement.
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "required_stages = [\"doc\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  for (const char* format : {"junit", "markdown"}) {
    const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", format});
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_EQ(r.err, "") << format;
    // A run without findings must still write its document, because a consumer of the report
    // expects one after success too.
    EXPECT_FALSE(r.out.empty()) << format;
  }
}

}  // namespace
}  // namespace zandrel::testing
