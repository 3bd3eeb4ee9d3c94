// Edit distance and the "did you mean" choice behind the manifest's
// unknown-key warnings.
#include "common/nearest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace zandrel {
namespace {

TEST(EditDistanceTest, CountsInsertionsDeletionsSubstitutionsAndSwaps) {
  struct Case {
    std::string_view a;
    std::string_view b;
    size_t distance;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"exclude", "exclude", 0},
      {"requirement", "requirements", 1},    // insertion
      {"requirementss", "requirements", 1},  // deletion
      {"tytle", "title", 1},                 // substitution
      {"prioirty", "priority", 1},           // one swap of neighbours, not two substitutions
      {"exlcude", "exclude", 1},
      {"Title", "title", 1},  // case counts
      {"kitten", "sitting", 3},
      {"ca", "abc", 3},  // a swapped pair is not edited again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(NearestWordTest, SuggestsOnlyCloseMisspellings) {
  constexpr std::string_view ROOT[] = {"scan",  "policy", "requirements",
                                       "types", "stages", "signoffs"};
  constexpr std::string_view SCAN[] = {"roots", "exclude", "extensions", "id_prefixes",
                                       "git_tracked_only"};
  constexpr std::string_view REQUIREMENT[] = {"id", "title", "type", "required_stages", "priority"};
  struct Case {
    std::string_view word;
    std::span<const std::string_view> known;
    std::optional<std::string_view> nearest;
  };
  const Case cases[] = {
      {"requirement", ROOT, "requirements"},
      {"exlcude", SCAN, "exclude"},
      {"prioirty", REQUIREMENT, "priority"},
      {"ir", REQUIREMENT, "id"},  // short words: one edit
      {"tittle", REQUIREMENT, "title"},
      {"exclu", SCAN, "exclude"},   // longer words: two edits
      {"rts", SCAN, std::nullopt},  // two edits from a five-letter word: too far
      {"owner", REQUIREMENT, std::nullopt},
      {"exclude", ROOT, std::nullopt},       // known elsewhere, near nothing here
      {"title", REQUIREMENT, std::nullopt},  // a known word needs no suggestion
      {"", REQUIREMENT, std::nullopt},
      {"typo", REQUIREMENT, "type"},  // "type" (1) is nearer than "id" or "title"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_word(c.word, c.known), c.nearest) << c.word;
  }
}

TEST(NearestWordTest, TheFirstOfEquallyNearWordsWins) {
  constexpr std::string_view KNOWN[] = {"type", "tape"};
  EXPECT_EQ(nearest_word("tipe", KNOWN), std::optional<std::string_view>("type"));
  constexpr std::string_view SWAPPED[] = {"tape", "type"};
  EXPECT_EQ(nearest_word("tipe", SWAPPED), std::optional<std::string_view>("tape"));
}

}  // namespace
}  // namespace zandrel
