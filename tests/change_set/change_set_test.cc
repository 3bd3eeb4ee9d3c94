// What a change set does to a trace: the tags on touched lines, the review's
// reduced report, and the comparison of two manifests. No process, no disk.
#include "change_set/change_set.h"

#include <gtest/gtest.h>

#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// REQ-A-001 has tags in a.rs (lines 1, 5) and b.md (line 2) plus a sign-off;
// REQ-B-001 has one tag in a.rs (line 5, beside REQ-A-001's).
TraceReport sample_report() {
  Manifest m =
      manifest_with({requirement("REQ-A-001", {"impl"}), requirement("REQ-B-001", {"impl"})},
                    {"qc"}, {{"REQ-A-001", "qc", "https://qa.example/1"}});
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-A-001", "a.rs", 1), hit("unit", "REQ-A-001", "a.rs", 5),
               hit("doc", "REQ-A-001", "b.md", 2), hit("impl", "REQ-B-001", "a.rs", 5)};
  return build_trace(m, scan);
}

TEST(ChangeSetTest, TouchedTagsFollowReportOrder) {
  const TouchedLines touched = {{"a.rs", {5}}, {"b.md", {2, 3}}};
  const std::vector<TouchedTag> expected = {
      {"REQ-A-001", "doc", "b.md", 2},
      {"REQ-A-001", "unit", "a.rs", 5},
      {"REQ-B-001", "impl", "a.rs", 5},
  };
  EXPECT_EQ(touched_tags(sample_report(), touched), expected);
}

TEST(ChangeSetTest, NoTouchedLinesNoTags) {
  EXPECT_TRUE(touched_tags(sample_report(), {}).empty());
  // A path that matches but a line that does not.
  EXPECT_TRUE(touched_tags(sample_report(), {{"a.rs", {2, 3, 4}}}).empty());
}

TEST(ChangeSetTest, KeepTouchedDropsOtherEvidenceAndSignoffs) {
  const std::vector<RequirementTrace> kept = keep_touched(sample_report(), {{"a.rs", {1}}});
  ASSERT_EQ(kept.size(), 2u);
  const RequirementTrace& a = kept[0];
  EXPECT_EQ(a.stages.at("impl").evidence, std::vector<Evidence>{testing::file("a.rs", 1)});
  EXPECT_TRUE(a.stages.at("impl").complete);
  for (const char* stage : {"doc", "unit", "qc"}) {
    EXPECT_TRUE(a.stages.at(stage).evidence.empty()) << stage;
    EXPECT_FALSE(a.stages.at(stage).complete) << stage;
  }
  EXPECT_FALSE(kept[1].stages.at("impl").complete);
}

// A removed tag leaves a gap only where its requirement still requires the
// stage and nothing, tag or sign-off, covers it any more.
TEST(ChangeSetTest, EvidenceGapsAreRequiredStagesLeftWithNothing) {
  Manifest m = manifest_with(
      {requirement("REQ-A-001", {"doc", "impl", "qc"}), requirement("REQ-B-001", {"impl", "unit"})},
      {"qc"}, {{"REQ-A-001", "qc", "https://qa.example/1"}});
  ScanResult scan;
  scan.hits = {hit("impl", "REQ-A-001", "a.rs", 1)};
  const TraceReport report = build_trace(m, scan);
  struct Case {
    std::vector<TouchedTag> removed;
    std::vector<EvidenceGap> gaps;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"REQ-A-001", "doc", "a.md", 3}}, {{"REQ-A-001", "doc"}}},
      // Another tag still covers impl; a sign-off still covers qc.
      {{{"REQ-A-001", "impl", "a.rs", 9}, {"REQ-A-001", "qc", "qc.sh", 2}}, {}},
      // int is not required; the requirement REQ-GONE-001 is gone.
      {{{"REQ-A-001", "int", "t.py", 1}, {"REQ-GONE-001", "impl", "g.rs", 1}}, {}},
      // Sorted by id then stage, each once.
      {{{"REQ-B-001", "unit", "t.py", 4},
        {"REQ-B-001", "impl", "b.rs", 1},
        {"REQ-A-001", "doc", "a.md", 3},
        {"REQ-B-001", "unit", "t.py", 8}},
       {{"REQ-A-001", "doc"}, {"REQ-B-001", "impl"}, {"REQ-B-001", "unit"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evidence_gaps(report, c.removed), c.gaps) << c.removed.size();
  }
}

TEST(ChangeSetTest, CompareManifests) {
  const IdTitleMap before = {{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}, {"REQ-C-001", ""}};
  const IdTitleMap after = {
      {"REQ-A-001", "Alpha"}, {"REQ-C-001", "Gamma"}, {"REQ-D-001", ""}, {"REQ-0-001", "Zero"}};
  const RequirementChanges changes = compare_manifests(before, after);
  EXPECT_EQ(changes.added, (std::vector<std::string>{"REQ-0-001", "REQ-D-001"}));
  EXPECT_EQ(changes.removed, (std::vector<std::string>{"REQ-B-001"}));
  EXPECT_EQ(changes.retitled, (std::vector<Retitle>{{"REQ-C-001", "", "Gamma"}}));
  EXPECT_EQ(compare_manifests(after, after), RequirementChanges{});
}

TEST(ChangeSetTest, IdTitlesOfALoadedManifestMatchTheTextReader) {
  Manifest m = manifest_with({requirement("REQ-B-001", {}), requirement("REQ-A-001", {})});
  m.requirements[1].title = "Alpha";
  const IdTitleMap expected = {{"REQ-A-001", "Alpha"}, {"REQ-B-001", ""}};
  EXPECT_EQ(id_titles(m), expected);
  const Result<IdTitleMap, GitError> from_text = id_title_pairs(
      "[[requirements]]\nid = \"REQ-B-001\"\n[[requirements]]\nid = \"REQ-A-001\"\n"
      "title = \"Alpha\"\n");
  ASSERT_TRUE(from_text.ok());
  EXPECT_EQ(from_text.value(), expected);
}

}  // namespace
}  // namespace zandrel
