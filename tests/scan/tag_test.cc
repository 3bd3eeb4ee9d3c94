#include "zandrel/tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandrel {
namespace {

// [unit->ZR-TAG-001]
TEST(TagTest, ClassifyChecksTheIdAgainstThePrefixesGiven) {
  const StageSet stages = builtin_stage_set();
  const std::vector<std::string> prefixes = {"SWR-"};
  EXPECT_EQ(classify_tag("impl->SWR-001", stages, prefixes), TagClass(ValidTag{"impl", "SWR-001"}));
  EXPECT_EQ(classify_tag("impl->REQ-A-001", stages, prefixes), TagClass(InvalidTag{}));
  EXPECT_EQ(classify_tag("impl->SWR-001", stages), TagClass(InvalidTag{}));
}

TEST(TagTest, TokensAreTheTagShapedInnermostBracketContents) {
  struct Case {
    std::string_view input;
    std::vector<std::string_view> tokens;
  };
  const Case cases[] = {
      {"noise [impl->REQ-A-001] more [doc->REQ-B] end", {"impl->REQ-A-001", "doc->REQ-B"}},
      {"a [link] b [foo bar] c", {}},
      {"A[\"rgb24 -> yuv420p -> H.264\"] --> B", {}},
      {"[left->right] [impl -> REQ-A-001]", {"left->right", "impl -> REQ-A-001"}},
      // Only the innermost pair counts.
      {"[see [impl->REQ-A] here]", {"impl->REQ-A"}},
      {"[[impl->REQ-A]]", {"impl->REQ-A"}},
      {"[x [impl->REQ-A]", {"impl->REQ-A"}},
      // An unclosed "[" yields nothing, and does not swallow a later tag.
      {"[impl->REQ-A", {}},
      {"[ [impl->REQ-A]", {"impl->REQ-A"}},
      {"[impl->REQ-A] [", {"impl->REQ-A"}},
      {"]impl->REQ-A]", {}},
      // The left side decides the shape: upper case, empty, digit first.
      {"[IMPL->REQ-A]", {}},
      {"[->REQ-A]", {}},
      {"[1impl->REQ-A]", {}},
      {"[\"impl\"->REQ-A]", {}},
      // A well-formed stage word is enough; the rest is left to classification.
      {"[impl->]", {"impl->"}},
      {"[ impl->REQ-A]", {" impl->REQ-A"}},
      {"[impl\u00A0->REQ-A]", {"impl\u00A0->REQ-A"}},  // no-break space is White_Space
      {"[my_stage-2->REQ-A]", {"my_stage-2->REQ-A"}},
      {"[impl->REQ-A->REQ-B]", {"impl->REQ-A->REQ-B"}},
      {"[impl=>REQ-A]", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_tag_tokens(c.input), c.tokens) << c.input;
  }
}

TEST(TagTest, TokensAreViewsIntoTheRegion) {
  const std::string region = "x [impl->REQ-A] y";
  const std::vector<std::string_view> tokens = find_tag_tokens(region);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].data(), region.data() + 3);
}

TEST(TagTest, TagShapeTrimsUnicodeWhiteSpaceOnlyBeforeTheArrow) {
  struct Case {
    std::string_view input;
    bool shaped;
  };
  const Case cases[] = {
      {"impl->REQ-A", true},
      {"  impl  ->x", true},
      {"\u3000impl\u2029->x", true},  // ideographic space, paragraph separator
      {"\u200Bimpl->x", false},       // zero-width space is not White_Space
      {"im pl->x", false},
      {"impl", false},
      {"impl-", false},
      {"->x", false},
      {" ->x", false},
      {"a->", true},
      {"z9_-->x", true},  // the first "->" ends the word "z9_-"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_tag_shaped(c.input), c.shaped) << c.input;
  }
}

// [unit->ZR-TAG-001]
TEST(TagTest, ClassificationAgainstTheBuiltinStages) {
  struct Case {
    std::string_view input;
    TagClass expected;
  };
  const Case cases[] = {
      {"impl->REQ-LOGIN-001", ValidTag{"impl", "REQ-LOGIN-001"}},
      {"doc->REQ-A", ValidTag{"doc", "REQ-A"}},
      {"int->REQ-1", ValidTag{"int", "REQ-1"}},
      {"smoke->REQ-A-001", InvalidTag{}},       // stage not in the set
      {"Impl->REQ-A-001", InvalidTag{}},        // membership is case-sensitive
      {"impl->REQ A 001", InvalidTag{}},        // whitespace
      {"impl -> REQ-A-001", InvalidTag{}},      // spaces around the arrow
      {"impl->REQ-A-001\u00A0", InvalidTag{}},  // Unicode whitespace
      {"impl->REQ-A->B", InvalidTag{}},         // second arrow
      {"impl->", InvalidTag{}},
      {"impl->req-a", InvalidTag{}},
      {"impl", InvalidTag{}},
      {"", InvalidTag{}},
  };
  const StageSet stages = builtin_stage_set();
  for (const Case& c : cases) {
    EXPECT_EQ(classify_tag(c.input, stages), c.expected) << c.input;
  }
}

// [unit->ZR-MANIFEST-STAGES-001]
TEST(TagTest, CustomStageIsValidOnlyOnceInTheSet) {
  StageSet stages = builtin_stage_set();
  EXPECT_EQ(classify_tag("qc->REQ-LOGIN-001", stages), TagClass(InvalidTag{}));
  stages.insert("qc");
  EXPECT_EQ(classify_tag("qc->REQ-LOGIN-001", stages), TagClass(ValidTag{"qc", "REQ-LOGIN-001"}));
}

}  // namespace
}  // namespace zandrel
