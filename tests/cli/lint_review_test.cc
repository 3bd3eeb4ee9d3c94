// End-to-end runs of `zandrel lint` and `zandrel review`.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

constexpr const char* FLAWED_TITLES =
    "[[requirements]]\n"
    "id = \"REQ-B-001\"\n"
    "title = \"go\"\n"
    "priority = \"should\"\n"
    "[[requirements]]\n"
    "id = \"REQ-A-001\"\n"
    "title = \"TODO and etc\"\n";

// [unit->ZR-LINT-001]
TEST(LintCommandTest, TextListsFindingsInLintOrderAndExitsOne) {
  TempRepo repo;
  repo.write("zandrel.toml", FLAWED_TITLES);
  const RunResult r = run_zandrel({"lint", "--root", repo.root().string()});
  EXPECT_EQ(r.status, 1) << r.err;
  // REQ-A-001 comes first although it is declared second, and its three findings follow the
  // alphabetical order of their criteria. With the one for REQ-B-001 that makes 4. The severity in
  // brackets is the priority of the requirement, not a property of the criterion.
  EXPECT_EQ(r.out,
            "[must] requirement_quality REQ-A-001 criterion=contains-and \u2014 title contains "
            "' and ' \u2014 may smuggle multiple capabilities\n"
            "[must] requirement_quality REQ-A-001 criterion=tbd-todo \u2014 title contains "
            "placeholder marker 'TODO'\n"
            "[must] requirement_quality REQ-A-001 criterion=trailing-etc \u2014 title ends with "
            "'etc' \u2014 signals incompleteness\n"
            "[should] requirement_quality REQ-B-001 criterion=length \u2014 title is 1 word(s); "
            "want 3..=25\n"
            "2 requirement(s), 4 finding(s)\n");
}

TEST(LintCommandTest, JsonHasCountsAndFindingsInTheDocumentLayout) {
  TempRepo repo;
  repo.write("zandrel.toml", FLAWED_TITLES);
  const RunResult r = run_zandrel({"lint", "--root", repo.root().string(), "--format", "json"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, R"({
  "requirementCount": 2,
  "findingCount": 4,
  "findings": [
    {
      "code": "requirement_quality",
      "severity": "must",
      "requirementId": "REQ-A-001",
      "criterion": "contains-and",
      "message": "title contains ' and ' — may smuggle multiple capabilities"
    },
    {
      "code": "requirement_quality",
      "severity": "must",
      "requirementId": "REQ-A-001",
      "criterion": "tbd-todo",
      "message": "title contains placeholder marker 'TODO'"
    },
    {
      "code": "requirement_quality",
      "severity": "must",
      "requirementId": "REQ-A-001",
      "criterion": "trailing-etc",
      "message": "title ends with 'etc' — signals incompleteness"
    },
    {
      "code": "requirement_quality",
      "severity": "should",
      "requirementId": "REQ-B-001",
      "criterion": "length",
      "message": "title is 1 word(s); want 3..=25"
    }
  ]
}
)");
}

TEST(LintCommandTest, CleanTitlesExitZero) {
  TempRepo repo;
  // The title has five words, within the 3 to 25 allowed, and contains no ' and ', placeholder or
  // trailing 'etc'.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Users sign in by email\"\n");
  const RunResult text = run_zandrel({"lint", "--root", repo.root().string()});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "1 requirement(s), 0 finding(s)\n");
  const RunResult json = run_zandrel({"lint", "--root", repo.root().string(), "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // An empty list is printed as [] on the line of its key, not opened and closed on separate
  // lines.
  EXPECT_EQ(json.out,
            "{\n  \"requirementCount\": 1,\n  \"findingCount\": 0,\n  \"findings\": []\n}\n");
}

// The prompt says the deterministic findings are "above": the text listing
// comes first, then an empty line and the prompt.
TEST(LintCommandTest, PromptFollowsTheFindingsAndExitsZeroEvenWithThem) {
  TempRepo repo;
  repo.write("zandrel.toml", FLAWED_TITLES);
  // The text run supplies the expected opening of the prompt output, so the two formats are
  // compared with each other and the listing isn't spelled out a second time.
  const RunResult text = run_zandrel({"lint", "--root", repo.root().string()});
  const RunResult r = run_zandrel({"lint", "--root", repo.root().string(), "--format", "prompt"});
  // The text format exits 1 for this same manifest. In the prompt format the findings are input
  // for a reviewer and not a verdict, so they don't fail the command.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // text.out already ends with a newline, so the one added here makes the empty line between the
  // listing and the prompt.
  EXPECT_TRUE(r.out.starts_with(text.out + "\n# Requirement quality review\n\nYou are reviewing 2 "
                                           "requirement(s) from `zandrel.toml`"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("the\ndeterministic findings above don't need to be repeated.\n"))
      << r.out;
  // REQ-B-001 sets no required_stages, so the three stages shown are the defaults that the
  // manifest reader filled in.
  EXPECT_NE(r.out.find("### REQ-B-001\n- Title: go\n- Required stages: doc, impl, unit\n\n"),
            std::string::npos)
      << r.out;
}

TEST(LintCommandTest, PromptWithoutFindingsStillSaysSoAboveIt) {
  TempRepo repo;
  // The manifest replaces the default prefix, so the prompt has to take the prefix for its example
  // from here.
  repo.write("zandrel.toml",
             "[scan]\nid_prefixes = [\"SWR-\"]\n"
             "[[requirements]]\nid = \"SWR-A-001\"\ntitle = \"Users sign in by email\"\n");
  const RunResult r = run_zandrel({"lint", "--root", repo.root().string(), "--format", "prompt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("1 requirement(s), 0 finding(s)\n\n# Requirement quality review\n"))
      << r.out;
  EXPECT_NE(r.out.find("      \"requirementId\": \"SWR-...\",\n"), std::string::npos) << r.out;
  // The whole output is searched, so a REQ- left in fixed prompt text or in the example would fail
  // the test. The heading's "Requirement" doesn't match, because the search is case-sensitive.
  EXPECT_EQ(r.out.find("REQ-"), std::string::npos) << r.out;
}

// An id that would break the line is escaped above the prompt as in the
// text listing.
TEST(LintCommandTest, PromptShowsTheFindingsEscapedAsTheTextDoes) {
  TempRepo repo;
  // The doubled backslash leaves \n for the TOML parser, which turns it into a real newline inside
  // the id. Printed as it is, the id would end its line early and start a new one with '::error'.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\\n::error file=x::forged\"\ntitle = \"go\"\n");
  const RunResult text = run_zandrel({"lint", "--root", repo.root().string()});
  const RunResult r = run_zandrel({"lint", "--root", repo.root().string(), "--format", "prompt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The text up to the first newline is the complete finding, which shows that the id no longer
  // breaks the line. Its newline appears as the four characters \x0a.
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "[must] requirement_quality REQ-A-001\\x0a::error file=x::forged criterion=length "
            "\u2014 title is 1 word(s); want 3..=25");
  EXPECT_TRUE(r.out.starts_with(text.out + "\n# Requirement quality review\n")) << r.out;
}

TEST(LintCommandTest, ManifestErrorExitsTwo) {
  TempRepo repo;
  // The priority is the sole mistake here. Status 2 keeps a manifest that can't be used apart from
  // status 1, which means that titles were read and found wanting.
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\npriority = \"high\"\n");
  const RunResult r = run_zandrel({"lint", "--root", repo.root().string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "manifest_error: invalid priority 'high' in requirements[REQ-A-001] (expected must, "
            "should, or could)\n");
}

// [unit->ZR-REVIEW-001]
TEST(ReviewCommandTest, PromptListsEveryTagByRequirement) {
  TempRepo repo;
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-LOGIN-001\"\ntitle = \"User can sign in\"\n"
             "[[requirements]]\nid = \"REQ-B-001\"\ntitle = \"Has nothing\"\n");
  repo.write("src/auth.rs", "\n\n\n// [impl->REQ-LOGIN-001]\n");
  repo.write("tests/auth_test.py", "# [unit->REQ-LOGIN-001]\n");
  const RunResult r = run_zandrel({"review", "--root", repo.root().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("# Tag placement review\n\nYou are reviewing 2 tag placement(s)"))
      << r.out;
  // The heading joins the id with its title from the manifest, and the tags follow with stage,
  // path and line. The empty line at the end closes the group, so a further tag listed under this
  // id would fail the match.
  EXPECT_NE(r.out.find("### REQ-LOGIN-001 \u2014 User can sign in\n"
                       "- impl  src/auth.rs:4\n"
                       "- unit  tests/auth_test.py:1\n\n"),
            std::string::npos)
      << r.out;
  // A requirement without tags has no placement to judge, so it is left out altogether and not
  // shown with an empty list.
  EXPECT_EQ(r.out.find("REQ-B-001"), std::string::npos);
}

}  // namespace
}  // namespace zandrel::testing
