/*
 * Builds small trace reports in memory and compares the review prompt made from them with expected
 * text, in many cases the whole of it, so that a changed word or blank line fails. The fixed
 * passages are constants, joined around the rows a test expects: opening with the tag count,
 * requirement sections, note on sign-offs, sections about the change, closing. Some tests send a
 * report through run or its requirements through placement_prompt; others give change_prompt a
 * report and a change set, which also brings in lost tags and new titles. The paths and lines in
 * the reports are only data, and no source file is needed.
 */
#include "zandrel/review.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "review/placement_prompt.h"

namespace zandrel::review {
namespace {

// Starts with a space because it follows the number directly, and ends with a blank line so that
// the first requirement heading can come straight after it.
constexpr std::string_view FIXED_AFTER_COUNT =
    R"( tag placement(s) from a zandrel run. Each row below is one piece of file evidence the scanner found: a requirement, the stage it claims to satisfy, and the location of the tag.

Your job: open each file at the given line, read enough surrounding code to judge intent, and decide whether the tagged code actually serves the named requirement at the named stage. Flag tags that look wrong; abstain when uncertain.

If your runtime supports spawning subagents, consider doing so to parallelize the work — each requirement section below is independent.

## Rubric — `tag-placement`

Emit a finding when:
- the tagged code is not for the named requirement (e.g. `[impl->REQ-LOGIN-001]` sits on a logout helper),
- the stage is wrong for the code (e.g. `[unit->REQ-X]` on production code, or `[impl->REQ-X]` inside a test),
- the tagged code is a stub or `todo!()` that does not implement the claimed behavior,
- the code has drifted away from the requirement title since the tag was placed.

If a tag is borderline or context-dependent, abstain. False positives are more costly than misses here — only flag clear mistakes.

## Tag placements to review

)";

// Expected only when at least one file tag is listed. Without any, the line "(No file-evidence
// tags found in scan.)" stands alone, even if the report has sign-offs.
constexpr std::string_view EXTERNAL_NOTE =
    "External (signoff URL) evidence is not in this list — it is a manifest-declared pointer with "
    "no source location to misplace. Verifying the URL itself is out of scope for this review.\n"
    "\n";

// The last part of the prompt in every expectation here that gives the whole text. The sections on
// lost evidence and on the change go in front of it.
constexpr std::string_view CLOSING = R"(## How to report back

For each clear concern, emit one finding:

    {
      "code": "requirement_quality",
      "requirementId": "REQ-...",
      "stage": "doc" | "impl" | "unit" | "int" | "<custom>",
      "path": "src/...",
      "line": 12,
      "criterion": "tag-placement",
      "message": "<short reason>",
      "suggestedAction": "remove" | "move" | "fix-stage" | "rewrite-code" | null
    }

Wrap your response as `{ "findings": [ ... ] }`. Read the files yourself with
your editor tools — this prompt deliberately does not include source snippets.
)";

// The number counts the file tags listed below it, not requirements or sign-offs. With 0 the
// opening is still written in full.
std::string opening(int n) {
  return "# Tag placement review\n\nYou are reviewing " + std::to_string(n) +
         std::string(FIXED_AFTER_COUNT);
}

// A requirement laid out over the four built-in stages, none with evidence.
RequirementTrace requirement(std::string id, std::optional<std::string> title) {
  RequirementTrace r;
  r.id = std::move(id);
  r.title = std::move(title);
  // The int stage is laid out but not required, so a test can remove an int tag without leaving a
  // gap that must be reported.
  r.required_stages = {"doc", "impl", "unit"};
  for (const char* stage : {"doc", "impl", "unit", "int"})
    r.stages.insert_or_assign(stage, StageTrace{});
  return r;
}

// Appends evidence to a stage and marks the stage complete. The stage's trace is copied, extended
// and written back, so repeated calls for one stage collect their evidence in call order. A stage
// not laid out before, such as the custom "qc", is started empty and created on the way.
void add(RequirementTrace& r, const std::string& stage, Evidence evidence) {
  StageTrace trace = r.stages.contains(stage) ? r.stages.at(stage) : StageTrace{};
  trace.evidence.push_back(std::move(evidence));
  trace.complete = true;
  r.stages.insert_or_assign(stage, std::move(trace));
}

TEST(ReviewTest, ListsTagsOfOneRequirementUnderItsHeading) {
  RequirementTrace login = requirement("REQ-LOGIN-001", "User can sign in");
  // The unit tag is added before the impl tag, so the expected rows also show that they are sorted
  // and not kept in the order of adding.
  add(login, "unit", FileEvidence{"tests/auth_test.py", 1});
  add(login, "impl", FileEvidence{"src/auth.rs", 4});
  TraceReport report;
  report.requirements = {login};

  const ReviewResult result = run(report);
  // A run gives a prompt for an agent and reports no findings of its own.
  EXPECT_TRUE(result.findings.empty());
  EXPECT_EQ(result.placement_count, 2u);
  EXPECT_EQ(result.agent_prompt, opening(2) +
                                     "### REQ-LOGIN-001 — User can sign in\n"
                                     "- impl  src/auth.rs:4\n"
                                     "- unit  tests/auth_test.py:1\n"
                                     "\n" +
                                     std::string(EXTERNAL_NOTE) + std::string(CLOSING));
}

TEST(ReviewTest, LostEvidenceSectionComesBeforeTheClosingOnlyWhenThereIsSome) {
  RequirementTrace login = requirement("REQ-LOGIN-001", "User can sign in");
  add(login, "impl", FileEvidence{"src/auth.rs", 4});
  const std::string section =
      "## Lost evidence\n\n"
      "This change removes the tags below (the line is the one before the change). Check that "
      "each requirement is still served elsewhere or that dropping its evidence is intended; "
      "report a clear loss as a finding at the old location.\n\n"
      "- [unit->REQ-LOGIN-001]  tests/auth_test.py:9\n"
      "- [impl->REQ-B-001]  src/gone.rs:2\n"
      "\n";
  // The lost tags are printed in the order given, here with REQ-LOGIN-001 before REQ-B-001, and
  // without any sorting. The second one names a requirement that is not among those passed in and
  // is listed all the same.
  const std::vector<TouchedTag> lost = {{"REQ-LOGIN-001", "unit", "tests/auth_test.py", 9},
                                        {"REQ-B-001", "impl", "src/gone.rs", 2}};
  EXPECT_EQ(placement_prompt({login}, lost), opening(1) +
                                                 "### REQ-LOGIN-001 — User can sign in\n"
                                                 "- impl  src/auth.rs:4\n"
                                                 "\n" +
                                                 std::string(EXTERNAL_NOTE) + section +
                                                 std::string(CLOSING));
  // With no tag left to judge, the note on sign-offs is dropped, but the lost tags are still
  // listed.
  EXPECT_EQ(placement_prompt({}, lost), opening(0) + "(No file-evidence tags found in scan.)\n\n" +
                                            section + std::string(CLOSING));
  // An empty list gives the same text as leaving the argument out, so no empty heading appears.
  EXPECT_EQ(placement_prompt({login}, {}), placement_prompt({login}));
}

// Only the heading and the introduction. The list is kept apart, because change_prompt may put a
// further paragraph about emptied stages between it and the closing.
const std::string LOST_OPENING =
    "## Lost evidence\n\n"
    "This change removes the tags below (the line is the one before the change). Check that "
    "each requirement is still served elsewhere or that dropping its evidence is intended; "
    "report a clear loss as a finding at the old location.\n\n";

// After the change: REQ-A-001 (retitled from "Alpha") keeps two tags on
// unchanged lines; REQ-B-001 has one tag on a changed line and lost its only
// unit tag, its impl tag moved and an int tag it does not require;
// REQ-C-001 is new and untagged; REQ-GONE-001 went with its tag.
struct ChangeExample {
  ChangeExample() {
    RequirementTrace a = requirement("REQ-A-001", "Alpha two");
    add(a, "doc", FileEvidence{"a.md", 1});
    add(a, "impl", FileEvidence{"src/a.rs", 3});
    RequirementTrace b = requirement("REQ-B-001", "Beta");
    add(b, "impl", FileEvidence{"src/b.rs", 5});
    add(b, "doc", FileEvidence{"b.md", 9});
    report.requirements = {a, b, requirement("REQ-C-001", "Gamma")};
    set.touched = {{"src/b.rs", {5}}};
    // Of these four, only the first leaves a gap: REQ-B-001 requires unit and has no other unit
    // evidence. Its impl is tagged again, int is not required, and REQ-GONE-001 is no longer in
    // the report.
    set.removed_tags = {{"REQ-B-001", "unit", "tests/b.py", 2},
                        {"REQ-B-001", "impl", "src/b.rs", 4},
                        {"REQ-B-001", "int", "tests/b_int.py", 7},
                        {"REQ-GONE-001", "doc", "gone.md", 1}};
    // The lists are, in order, the added ids, the removed ids and the retitled requirements, each
    // of these with its id, old title and new title.
    set.requirement_changes =
        RequirementChanges{{"REQ-C-001"}, {"REQ-GONE-001"}, {{"REQ-A-001", "Alpha", "Alpha two"}}};
  }
  TraceReport report;
  ChangeSet set;
};

TEST(ChangePromptTest, NamesAddedAndRetitledRequirementsWithAllTheirTagsAndTheGapsLeft) {
  const ChangeExample example;
  const std::string lost_list =
      "- [unit->REQ-B-001]  tests/b.py:2\n"
      "- [impl->REQ-B-001]  src/b.rs:4\n"
      "- [int->REQ-B-001]  tests/b_int.py:7\n"
      "- [doc->REQ-GONE-001]  gone.md:1\n"
      "\n";
  // The 3 tags are both of REQ-A-001, listed in full because of its new title, and the touched one
  // of REQ-B-001. REQ-C-001 has no tags and so no section, but it is named among the added ones.
  // REQ-A-001 and REQ-C-001 also lack unit evidence, yet only REQ-B-001 is reported for it, since
  // the closing list holds just the stages this change emptied.
  EXPECT_EQ(change_prompt(example.report, example.set),
            opening(3) +
                "### REQ-A-001 — Alpha two\n"
                "- doc  a.md:1\n"
                "- impl  src/a.rs:3\n"
                "\n"
                "### REQ-B-001 — Beta\n"
                "- impl  src/b.rs:5\n"
                "\n" +
                std::string(EXTERNAL_NOTE) +
                "## Requirements this change adds or retitles\n\n"
                "The sections above list every tag of these requirements, not only the tags on "
                "changed lines: judge each against the title as it stands now (a retitled "
                "requirement's tags were placed for its old title).\n\n"
                "- REQ-A-001 — Alpha two (retitled from: Alpha)\n"
                "- REQ-C-001 — Gamma (added; no file-evidence tags)\n"
                "\n" +
                LOST_OPENING + lost_list +
                "After this change, these requirements have no evidence at all (no tag and no "
                "sign-off) at a stage they require; each is a clear loss unless the requirement "
                "no longer needs that stage:\n"
                "- REQ-B-001: unit\n"
                "\n" +
                std::string(CLOSING));
}

// Without a base manifest, or with one that changes no requirement, and
// with no stage left empty, the prompt is the plain one of the touched tags
// and the lost ones.
TEST(ChangePromptTest, ChangeThatNeitherRetitlesNorEmptiesIsThePlainPrompt) {
  ChangeExample example;
  // The three tags left in the list empty no required stage, so the paragraph about stages without
  // evidence has no reason to appear.
  example.set.removed_tags.erase(example.set.removed_tags.begin());  // the unit tag stays
  // The expected text is built from the same two inputs by the plain functions: the report cut
  // down to the touched tags, and the removed tags.
  const std::vector<RequirementTrace> touched = keep_touched(example.report, example.set.touched);
  // No value stands for a change without a base manifest to compare with, an empty one for a
  // comparison that found nothing; both must give the same prompt.
  for (const std::optional<RequirementChanges>& changes :
       {std::optional<RequirementChanges>(), std::optional(RequirementChanges{})}) {
    example.set.requirement_changes = changes;
    EXPECT_EQ(change_prompt(example.report, example.set),
              placement_prompt(touched, example.set.removed_tags));
  }
}

TEST(ChangePromptTest, RetitleToOrFromNoTitleSaysSo) {
  TraceReport report;
  RequirementTrace a = requirement("REQ-A-001", std::nullopt);
  add(a, "impl", FileEvidence{"src/a.rs", 3});
  report.requirements = {a, requirement("REQ-B-001", "Beta")};
  ChangeSet set;
  // An empty string stands for no title on either side of the change, while the report has no
  // title value at all for REQ-A-001. Each is shown as "(no title)".
  set.requirement_changes =
      RequirementChanges{{}, {}, {{"REQ-A-001", "Alpha", ""}, {"REQ-B-001", "", "Beta"}}};
  const std::string prompt = change_prompt(report, set);
  // For REQ-B-001 the old title and the remark on tags share one pair of parentheses, separated by
  // a semicolon.
  EXPECT_NE(prompt.find("- REQ-A-001 — (no title) (retitled from: Alpha)\n"
                        "- REQ-B-001 — Beta (retitled from: (no title); no file-evidence tags)\n"),
            std::string::npos)
      << prompt;
}

TEST(ReviewTest, SignoffOnlyReportHasNoWorkList) {
  RequirementTrace r = requirement("REQ-A-001", "Signed off elsewhere");
  // A sign-off makes the stage complete but has no file or line, so there is nothing about its
  // placement to judge.
  add(r, "int", ExternalEvidence{"https://example.com/qa/1"});
  TraceReport report;
  report.requirements = {r};

  const ReviewResult result = run(report);
  EXPECT_EQ(result.placement_count, 0u);
  EXPECT_TRUE(result.findings.empty());
  // The same text as for a report with nothing in it; the sign-off is not mentioned.
  EXPECT_EQ(result.agent_prompt,
            opening(0) + "(No file-evidence tags found in scan.)\n\n" + std::string(CLOSING));
}

TEST(ReviewTest, EmptyReportHasNoWorkList) {
  EXPECT_EQ(run(TraceReport{}).agent_prompt,
            opening(0) + "(No file-evidence tags found in scan.)\n\n" + std::string(CLOSING));
}

TEST(ReviewTest, RequirementsWithoutTagsAreLeftOutAndSignoffsNotCounted) {
  RequirementTrace a = requirement("REQ-A-001", "Has tag");
  add(a, "impl", FileEvidence{"src/a.rs", 1});
  // A sign-off on a requirement that also has a file tag: it gets no row and is not counted, while
  // the tag alone keeps the section.
  add(a, "int", ExternalEvidence{"https://example.com/a"});
  RequirementTrace b = requirement("REQ-B-001", "Has nothing");
  RequirementTrace c = requirement("REQ-C-001", "Signed off");
  // Its only evidence is a sign-off, so the requirement gets no heading, just like the one with no
  // evidence.
  add(c, "doc", ExternalEvidence{"https://example.com/c"});
  TraceReport report;
  report.requirements = {a, b, c};

  const ReviewResult result = run(report);
  EXPECT_EQ(result.placement_count, 1u);
  // One file tag is enough to bring in the note on sign-offs.
  EXPECT_EQ(result.agent_prompt, opening(1) +
                                     "### REQ-A-001 — Has tag\n"
                                     "- impl  src/a.rs:1\n"
                                     "\n" +
                                     std::string(EXTERNAL_NOTE) + std::string(CLOSING));
}

// [unit->ZR-REVIEW-001]
TEST(ReviewTest, RowsSortByStageThenPathThenLineAndSectionsKeepReportOrder) {
  RequirementTrace a = requirement("REQ-A-001", std::nullopt);
  // The tags are added out of order on purpose. The four impl tags test the finer rules: paths
  // compare character by character, so src/a comes before src/a.rs, and that before src/a/b.rs
  // because "." sorts before "/". Lines compare as numbers, so 2 comes before 10, which a
  // comparison as text would reverse.
  add(a, "unit", FileEvidence{"tests/a.rs", 10});
  add(a, "impl", FileEvidence{"src/a/b.rs", 1});
  add(a, "impl", FileEvidence{"src/a.rs", 10});
  add(a, "impl", FileEvidence{"src/a.rs", 2});
  add(a, "impl", FileEvidence{"src/a", 7});
  add(a, "int", FileEvidence{"it/a.rs", 3});
  add(a, "doc", FileEvidence{"a.md", 5});
  add(a, "qc", FileEvidence{"qc.txt", 1});  // custom stages sort by the same rule
  add(a, "a-review", FileEvidence{"r.txt", 1});
  // An empty title is not the same as none in a section heading: REQ-A-001, with no value, shows
  // "(no title)", while this one leaves the dash with a space and nothing after it.
  RequirementTrace b = requirement("REQ-B-001", "");
  add(b, "doc", FileEvidence{"b.md", 1});
  TraceReport report;
  report.requirements = {a, b};

  const ReviewResult result = run(report);
  // Nine tags of REQ-A-001, with the two custom stages counted like the others, and one of
  // REQ-B-001.
  EXPECT_EQ(result.placement_count, 10u);
  EXPECT_EQ(result.agent_prompt, opening(10) +
                                     "### REQ-A-001 — (no title)\n"
                                     "- a-review  r.txt:1\n"
                                     "- doc  a.md:5\n"
                                     "- impl  src/a:7\n"
                                     "- impl  src/a.rs:2\n"
                                     "- impl  src/a.rs:10\n"
                                     "- impl  src/a/b.rs:1\n"
                                     "- int  it/a.rs:3\n"
                                     "- qc  qc.txt:1\n"
                                     "- unit  tests/a.rs:10\n"
                                     "\n"
                                     "### REQ-B-001 — \n"
                                     "- doc  b.md:1\n"
                                     "\n" +
                                     std::string(EXTERNAL_NOTE) + std::string(CLOSING));
}

}  // namespace
}  // namespace zandrel::review
