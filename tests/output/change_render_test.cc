// The lint and change-set renderings, byte for byte.
#include <gtest/gtest.h>

#include "output/diff_render.h"
#include "output/lint_render.h"

namespace zandrel {
namespace {

// Compares the text and JSON renderings of a change set and of a lint result with literal output,
// so a moved section or a stray space fails a test. The cases build their input in memory, from a
// sample builder or field by field, and hand it straight to a renderer. The change-set cases begin
// with touched lines and evidence, then switch on the optional parts, requirement changes and lost
// evidence, to fix where these land.
ChangeSet sample_change_set() {
  ChangeSet set;
  set.touched = {{"src/a.rs", {2, 3, 4, 9, 11, 12}}, {"z.md", {1}}};
  set.touched_tags = {{"REQ-A-001", "unit", "src/a.rs", 3}};
  return set;
}

TEST(DiffRenderTest, TextFoldsRunsOfLines) {
  EXPECT_EQ(render_diff_text(sample_change_set()),
            "touched lines:\n"
            "  src/a.rs: 2-4, 9, 11-12\n"
            "  z.md: 1\n"
            "touched evidence:\n"
            "  [unit->REQ-A-001] src/a.rs:3\n"
            "2 file(s) touched, 1 tag(s) on touched lines\n");
}

TEST(DiffRenderTest, TextOfAnEmptyChangeWithRequirementChanges) {
  ChangeSet set;
  // Set but empty prints "requirement changes: none"; left unset, as in the sample, the section is
  // absent. The renderer has to tell the two apart.
  set.requirement_changes = RequirementChanges{};
  EXPECT_EQ(render_diff_text(set),
            "touched lines: none\n"
            "touched evidence: none\n"
            "requirement changes: none\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
  // The quotes inside the new title come out as they are: the text form does not escape them,
  // unlike JSON.
  set.requirement_changes =
      RequirementChanges{{"REQ-N-001"}, {"REQ-O-001"}, {{"REQ-T-001", "Old", "New \"x\""}}};
  EXPECT_EQ(render_diff_text(set),
            "touched lines: none\n"
            "touched evidence: none\n"
            "requirement changes:\n"
            "  added REQ-N-001\n"
            "  removed REQ-O-001\n"
            "  retitled REQ-T-001: \"Old\" -> \"New \"x\"\"\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
}

TEST(DiffRenderTest, JsonWithRequirementChanges) {
  ChangeSet set;
  // The path becomes an object key, so its quote must be escaped for the JSON to parse.
  set.touched = {{"a\"b.rs", {7}}};
  set.requirement_changes = RequirementChanges{{"REQ-N-001"}, {}, {{"REQ-T-001", "Old", "New"}}};
  EXPECT_EQ(render_diff_json(set), R"({
  "touchedLines": {
    "a\"b.rs": [
      7
    ]
  },
  "touchedEvidence": [],
  "requirementChanges": {
    "added": [
      "REQ-N-001"
    ],
    "removed": [],
    "retitled": [
      {
        "id": "REQ-T-001",
        "from": "Old",
        "to": "New"
      }
    ]
  }
}
)");
}

TEST(DiffRenderTest, LostEvidenceComesBeforeTheCountLine) {
  ChangeSet set = sample_change_set();
  set.requirement_changes = RequirementChanges{};
  // REQ-B-001 precedes REQ-A-001 and stays first: lost evidence is printed in the order given,
  // unsorted.
  set.removed_tags = {{"REQ-B-001", "impl", "src/gone.c", 12}, {"REQ-A-001", "doc", "a.md", 3}};
  EXPECT_EQ(render_diff_text(set),
            "touched lines:\n"
            "  src/a.rs: 2-4, 9, 11-12\n"
            "  z.md: 1\n"
            "touched evidence:\n"
            "  [unit->REQ-A-001] src/a.rs:3\n"
            "requirement changes: none\n"
            "lost evidence:\n"
            "  [impl->REQ-B-001] src/gone.c:12\n"
            "  [doc->REQ-A-001] a.md:3\n"
            "2 file(s) touched, 1 tag(s) on touched lines\n");
}

TEST(DiffRenderTest, JsonEndsWithRemovedEvidenceOnlyWhenThereIsSome) {
  ChangeSet set;
  set.removed_tags = {{"REQ-B-001", "impl", "src/gone.c", 12}};
  // Both expectations share this fragment. It has no trailing comma, which holds as long as
  // removedEvidence is the last member.
  const std::string removed = R"(  "removedEvidence": [
    {
      "requirementId": "REQ-B-001",
      "stage": "impl",
      "path": "src/gone.c",
      "line": 12
    }
  ]
)";
  EXPECT_EQ(render_diff_json(set),
            "{\n  \"touchedLines\": {},\n  \"touchedEvidence\": [],\n" + removed + "}\n");
  // Empty requirement changes give an object with three empty arrays, placed before the removed
  // evidence.
  set.requirement_changes = RequirementChanges{};
  EXPECT_EQ(render_diff_json(set),
            "{\n  \"touchedLines\": {},\n  \"touchedEvidence\": [],\n"
            "  \"requirementChanges\": {\n    \"added\": [],\n    \"removed\": [],\n"
            "    \"retitled\": []\n  },\n" +
                removed + "}\n");
}

lint::LintResult sample_lint() {
  Finding f;
  f.code = "requirement_quality";
  f.severity = Priority::Should;
  f.requirement_id = "REQ-A-001";
  f.criterion = "contains-and";
  f.message = "Title joins two ideas";
  // The 3 comes out as the requirement count; "prompt" appears in neither rendering.
  return {{f}, "prompt", 3};
}

TEST(LintRenderTest, TextAndJson) {
  EXPECT_EQ(render_lint_text(sample_lint()),
            "[should] requirement_quality REQ-A-001 criterion=contains-and \u2014 Title joins "
            "two ideas\n"
            "3 requirement(s), 1 finding(s)\n");
  EXPECT_EQ(render_lint_text({}), "0 requirement(s), 0 finding(s)\n");
  EXPECT_EQ(render_lint_json(sample_lint()), R"({
  "requirementCount": 3,
  "findingCount": 1,
  "findings": [
    {
      "code": "requirement_quality",
      "severity": "should",
      "requirementId": "REQ-A-001",
      "criterion": "contains-and",
      "message": "Title joins two ideas"
    }
  ]
}
)");
}

}  // namespace
}  // namespace zandrel
