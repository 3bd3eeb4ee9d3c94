// The stage vocabulary: the stage set a manifest makes, the stage-name
// grammar the manifest and the tag scanner both apply, and what the built-in
// stages stand for.
#include "vocabulary/stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandrel/tag.h"
#include "zandrel/trace.h"
#include "zandrel/vocabulary.h"

namespace zandrel {
namespace {

TEST(TagTest, BuiltinStageSetIsExactlyTheFourStages) {
  const StageSet stages = builtin_stage_set();
  EXPECT_EQ(stages, (StageSet{"doc", "impl", "unit", "int"}));
  EXPECT_FALSE(stages.contains("Impl"));  // membership is case-sensitive
}

TEST(StageSetTest, BuiltinStagesThenTheCustomNames) {
  const std::vector<CustomStage> custom = {{"qc", "Sign-off"}, {"perf", std::nullopt}};
  EXPECT_EQ(stage_set(custom), (StageSet{"doc", "impl", "unit", "int", "qc", "perf"}));
  EXPECT_EQ(stage_set({}), builtin_stage_set());
  EXPECT_EQ(stage_set({}), (StageSet{"doc", "impl", "unit", "int"}));
}

TEST(StageSetTest, RepeatedCustomNamesCountOnce) {
  const std::vector<CustomStage> custom = {{"qc", std::nullopt}, {"qc", "again"}, {"doc", {}}};
  EXPECT_EQ(stage_set(custom), (StageSet{"doc", "impl", "unit", "int", "qc"}));
}

// The manifest accepts a custom stage by is_valid_custom_stage_name and the
// scanner recognises a tag's stage by is_tag_shaped: the two must agree on
// every word, or a declared stage could never be tagged.
TEST(StageNameTest, ManifestAndTagScannerApplyOneGrammar) {
  struct Case {
    std::string_view name;
    bool valid;
  };
  const Case cases[] = {
      {"doc", true}, {"qc", true},     {"a", true},    {"a1", true},   {"a_b", true},
      {"a-b", true}, {"z9-_", true},   {"", false},    {"1a", false},  {"_a", false},
      {"-a", false}, {"Qc", false},    {"qC", false},  {"a.b", false}, {"a b", false},
      {"é", false},  {"a\xFF", false}, {"a>b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_custom_stage_name(c.name), c.valid) << c.name;
    EXPECT_EQ(is_tag_shaped(std::string(c.name) + "->REQ-1"), c.valid) << c.name;
  }
}

TEST(BuiltinStageTest, EachBuiltinStageHasItsDescription) {
  struct Case {
    std::string_view stage;
    std::string_view description;
  };
  const Case cases[] = {
      {"doc", "documentation"},
      {"impl", "implementation"},
      {"unit", "unit test"},
      {"int", "integration test"},
  };
  ASSERT_EQ(std::size(cases), BUILTIN_STAGES.size());
  for (const Case& c : cases) {
    EXPECT_TRUE(is_builtin_stage(c.stage)) << c.stage;
    EXPECT_EQ(builtin_stage_description(c.stage), c.description);
    EXPECT_EQ(missing_stage_message(c.stage),
              "Requirement is missing " + std::string(c.description) + " evidence");
  }
}

TEST(BuiltinStageTest, OtherNamesHaveNoDescription) {
  for (std::string_view name : {"qc", "", "Doc", "docs", "unit test"}) {
    EXPECT_FALSE(is_builtin_stage(name)) << name;
    EXPECT_EQ(builtin_stage_description(name), "") << name;
  }
  EXPECT_EQ(missing_stage_message("qc"), "Requirement is missing qc evidence");
}

}  // namespace
}  // namespace zandrel
