/*
 * Checks removed_tags, which finds the tags that stood on lines a diff removes. Each run gives a
 * path, the old number of its first line and the removed text. The path selects the comment rule,
 * the stage set and the options decide which tags count, and each tag found is reported with its
 * old line number.
 */
#include "change_set/removed_evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandrel {
namespace {

StageSet stages_with(std::initializer_list<const char*> extra) {
  StageSet stages = builtin_stage_set();
  for (const char* name : extra) stages.insert(name);
  return stages;
}

// One table row: the runs go in, and exactly these tags must come out, in this order. Empty tags
// mean that nothing in the runs counts.
struct Case {
  const char* name;
  std::vector<RemovedRun> runs;
  std::vector<TouchedTag> tags;
};

TEST(RemovedTagsTest, FindsTheTagsOnRemovedLinesByTheFilesCommentRule) {
  const ScanOptions options;
  // A tag's line is the run's first line plus the lines before it in the text: a run from 40 with
  // the tag on its second line gives 41. Runs keep the order they are given in, so z.rs comes
  // before a.rs in the ordering case.
  const Case cases[] = {
      {"line comment, old line number",
       {{"src/a.rs", 40, "fn f() {}\n// [impl->REQ-A-001]\n"}},
       {{"REQ-A-001", "impl", "src/a.rs", 41}}},
      {"block comment carried across the run",
       {{"src/a.c", 10, "/*\n * [impl->REQ-A-001]\n */\nint x;\n"}},
       {{"REQ-A-001", "impl", "src/a.c", 11}}},
      {"python triple quote carried across the run",
       {{"t.py", 3, "\"\"\"\n[unit->REQ-A-001]\n\"\"\"\n"}},
       {{"REQ-A-001", "unit", "t.py", 4}}},
      {"hash comment", {{"ci.yml", 2, "# [int->REQ-B-2]\n"}}, {{"REQ-B-2", "int", "ci.yml", 2}}},
      {"markdown", {{"doc/a.md", 5, "See [doc->REQ-C-3].\n"}}, {{"REQ-C-3", "doc", "doc/a.md", 5}}},
      {"a tag in code is no evidence", {{"src/a.rs", 1, "let s = \"[impl->REQ-A-001]\";\n"}}, {}},
      {"file of no known language", {{"notes.xyz", 1, "// [impl->REQ-A-001]\n"}}, {}},
      {"unknown stage", {{"src/a.rs", 1, "// [bogus->REQ-A-001]\n"}}, {}},
      {"malformed id", {{"src/a.rs", 1, "// [impl->req-a-1]\n"}}, {}},
      {"stage the manifest does not declare", {{"src/a.rs", 1, "// [review->REQ-A-001]\n"}}, {}},
      {"diff order: runs, then lines, then left to right",
       {{"z.rs", 9, "// [unit->REQ-B-001] [impl->REQ-A-001]\n"},
        {"a.rs", 1, "x\n// [doc->REQ-A-001]\n"}},
       {{"REQ-B-001", "unit", "z.rs", 9},
        {"REQ-A-001", "impl", "z.rs", 9},
        {"REQ-A-001", "doc", "a.rs", 2}}},
      {"the same tag twice on a line counts once",
       {{"a.rs", 1, "// [impl->REQ-A-001] [impl->REQ-A-001]\n"}},
       {{"REQ-A-001", "impl", "a.rs", 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(removed_tags(c.runs, builtin_stage_set(), options), c.tags) << c.name;
  }
}

TEST(RemovedTagsTest, FollowsTheManifestsStagesExtensionsAndIdPrefixes) {
  const std::vector<RemovedRun> runs = {
      {"src/Main.java", 3, "// [impl->SWR-001]\n// [review->REQ-A-001]\n"},
      {"Makefile", 8, "# [int->SWR-002]\n"},
  };
  // The review tag has a declared stage and an id that the default options accept elsewhere, so
  // its absence shows that a .java file has no comment rule by default.
  EXPECT_EQ(removed_tags(runs, stages_with({"review"}), ScanOptions{}), std::vector<TouchedTag>{});

  ScanOptions options;
  // A rule can name an extension, as java does, or a whole file name, as Makefile does.
  const std::vector<ExtensionRule> extra = {{"java", CommentRule::C},
                                            {"Makefile", CommentRule::Hash}};
  options.files = FileRules(extra);
  options.id_prefixes = {"SWR-", "REQ-"};
  EXPECT_EQ(removed_tags(runs, stages_with({"review"}), options),
            (std::vector<TouchedTag>{{"SWR-001", "impl", "src/Main.java", 3},
                                     {"REQ-A-001", "review", "src/Main.java", 4},
                                     {"SWR-002", "int", "Makefile", 8}}));
}

// Regression and known limits: each run starts outside any comment.
TEST(RemovedTagsTest, RunStartsOutsideAnyComment) {
  const ScanOptions options;
  // A tag inside a block comment opened on an unchanged line above is missed.
  EXPECT_EQ(removed_tags({{"a.c", 5, " * [impl->REQ-A-001]\n */\n"}}, builtin_stage_set(), options),
            std::vector<TouchedTag>{});
  // A comment the first run leaves open does not carry into the next run.
  EXPECT_EQ(removed_tags({{"a.c", 1, "/* open\n"}, {"a.c", 9, "s = \"[impl->REQ-A-001]\";\n"}},
                         builtin_stage_set(), options),
            std::vector<TouchedTag>{});
}

}  // namespace
}  // namespace zandrel
