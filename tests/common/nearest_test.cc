/*
 * Checks from tables how many edits separate two words, and which of a list of names is offered
 * for a mistyped one. One test pins the count, the others the cutoff and the choice between
 * equally near names.
 */
#include "common/nearest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zandrel {
namespace {

TEST(EditDistanceTest, CountsEachKindOfEditOnce) {
  struct Case {
    std::string a;
    std::string b;
    size_t distance;
  };
  // From "ca", a swap to "ac" and a "b" put inside would reach "abc" in two edits, but that edits
  // the swapped pair again, so the answer is 3.
  const Case cases[] = {
      {"", "", 0},
      {"check", "check", 0},
      {"", "lint", 4},
      {"lint", "", 4},
      {"chek", "check", 1},     // deletion
      {"checkk", "check", 1},   // insertion
      {"chack", "check", 1},    // substitution
      {"reveiw", "review", 1},  // swap of neighbours
      {"ab", "ba", 1},
      {"abc", "ca", 3},  // no byte edited twice
      {"kitten", "sitting", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " -> " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " -> " << c.a;
  }
}

TEST(NearestNameTest, SuggestsOnlyLikelySlips) {
  const std::vector<std::string_view> names = {"check", "lint", "review", "diff"};
  struct Case {
    std::string word;
    std::optional<std::string_view> nearest;
  };
  // "chck" lacks one letter of "check"; "chk" lacks two, one more than its length allows.
  const Case cases[] = {
      {"chek", "check"},
      {"Check", "check"},
      {"reveiw", "review"},
      {"dif", "diff"},
      {"lnit", "lint"},
      {"cheeck", "check"},
      {"chck", "check"},
      {"diff", "diff"},
      // Too far for a slip: a short word allows one edit, a longer one two.
      {"chk", std::nullopt},
      {"git", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"frobnicate", std::nullopt},
      {"revolver", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_name(c.word, names), c.nearest) << c.word;
  }
}

// "cat" and "bar" are each one substitution from "bat", so reversing the list must reverse the
// answer.
TEST(NearestNameTest, TiesGoToTheEarlierName) {
  EXPECT_EQ(nearest_name("bat", {"cat", "bar"}), "cat");
  EXPECT_EQ(nearest_name("bat", {"bar", "cat"}), "bar");
  EXPECT_EQ(nearest_name("word", {}), std::nullopt);
}

}  // namespace
}  // namespace zandrel
