// The change set assembled in one call from a diff's text, the trace and the
// manifest before the change: each part comes from its own input, and a
// part whose input is missing stays empty.
#include <gtest/gtest.h>

#include "change_set/change_set.h"
#include "git_diff/diff_text.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;
using testing_support::lines;

Manifest after_manifest() {
  Manifest m = manifest_with({requirement("REQ-A-001", {"impl"}), requirement("REQ-C-001", {})});
  m.requirements[0].title = "Alpha";
  return m;
}

// REQ-A-001 is tagged on a.rs line 2 and b.rs line 7.
TraceReport after_report() {
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-A-001", "a.rs", 2), hit("impl", "REQ-A-001", "b.rs", 7)};
  return build_trace(after_manifest(), scan);
}

// Adds lines 2 and 3 of a.rs, and removes a tagged line 9 of gone.rs.
const std::string DIFF = lines({
    "diff --git a/a.rs b/a.rs",
    "--- a/a.rs",
    "+++ b/a.rs",
    "@@ -1,0 +2,2 @@",
    "+// [impl->REQ-A-001]",
    "+fn a() {}",
    "diff --git a/gone.rs b/gone.rs",
    "--- a/gone.rs",
    "+++ /dev/null",
    "@@ -9,1 +0,0 @@",
    "-// [unit->REQ-B-001]",
});

TEST(BuildChangeSetTest, AssemblesEveryPartFromItsInput) {
  const Manifest manifest = after_manifest();
  const IdTitleMap before = {{"REQ-A-001", "Old alpha"}, {"REQ-B-001", "Beta"}};
  const Result<ChangeSet, GitError> set =
      build_change_set(DIFF, before, manifest, after_report(), builtin_stage_set(), ScanOptions());
  ASSERT_TRUE(set.ok()) << set.error().message;
  EXPECT_EQ(set.value().touched, (TouchedLines{{"a.rs", {2, 3}}}));
  EXPECT_EQ(set.value().touched_tags, (std::vector<TouchedTag>{{"REQ-A-001", "impl", "a.rs", 2}}));
  EXPECT_EQ(set.value().removed_tags,
            (std::vector<TouchedTag>{{"REQ-B-001", "unit", "gone.rs", 9}}));
  const RequirementChanges expected = {
      {"REQ-C-001"}, {"REQ-B-001"}, {{"REQ-A-001", "Old alpha", "Alpha"}}};
  EXPECT_EQ(set.value().requirement_changes, expected);
}

TEST(BuildChangeSetTest, NoManifestBeforeNoRequirementChanges) {
  const Manifest manifest = after_manifest();
  const Result<ChangeSet, GitError> set = build_change_set(
      DIFF, std::nullopt, manifest, after_report(), builtin_stage_set(), ScanOptions());
  ASSERT_TRUE(set.ok());
  EXPECT_FALSE(set.value().requirement_changes.has_value());
  EXPECT_EQ(set.value().touched_tags.size(), 1u);
}

TEST(BuildChangeSetTest, TextWithoutDiffTouchesNothing) {
  const Manifest manifest = after_manifest();
  for (std::string_view text : {"", "not a diff\n+// [impl->REQ-A-001]\n"}) {
    const Result<ChangeSet, GitError> set = build_change_set(
        text, IdTitleMap{}, manifest, after_report(), builtin_stage_set(), ScanOptions());
    ASSERT_TRUE(set.ok()) << text;
    EXPECT_TRUE(set.value().touched.empty()) << text;
    EXPECT_TRUE(set.value().touched_tags.empty()) << text;
    EXPECT_TRUE(set.value().removed_tags.empty()) << text;
  }
}

TEST(BuildChangeSetTest, RemovedTagsAreReadWithTheGivenStages) {
  // A custom stage is a stage only when the set given says so.
  const std::string diff =
      lines({"--- a/x.rs", "+++ b/x.rs", "@@ -4,1 +3,0 @@", "-// [qc->REQ-A-001]"});
  const Manifest manifest = after_manifest();
  StageSet with_qc = builtin_stage_set();
  with_qc.insert("qc");
  const auto without = build_change_set(diff, std::nullopt, manifest, after_report(),
                                        builtin_stage_set(), ScanOptions());
  const auto with =
      build_change_set(diff, std::nullopt, manifest, after_report(), with_qc, ScanOptions());
  ASSERT_TRUE(without.ok());
  ASSERT_TRUE(with.ok());
  EXPECT_TRUE(without.value().removed_tags.empty());
  EXPECT_EQ(with.value().removed_tags, (std::vector<TouchedTag>{{"REQ-A-001", "qc", "x.rs", 4}}));
}

}  // namespace
}  // namespace zandrel
