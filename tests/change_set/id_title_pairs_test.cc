/*
 * Checks id_title_pairs, which takes manifest text and gives either a map from requirement id to
 * title or an error with its position. The first tests fix what is read and what is ignored, the
 * next ones the exact error text for wrongly shaped entries and the frame around TOML syntax
 * errors. The last two bound the nesting depth from both sides.
 */
#include <gtest/gtest.h>

#include <string>

#include "zandrel/git_diff.h"

namespace zandrel {
namespace {

// REQ-B-001 has no title key and REQ-C-001 has an empty one; both map to empty text, so the map
// cannot tell the two apart.
TEST(IdTitlePairsTest, MapsEveryIdToItsTitleOrEmptyText) {
  const auto result = id_title_pairs(R"(
[[requirements]]
id = "REQ-A-001"
title = "alpha"

[[requirements]]
id = "REQ-B-001"

[[requirements]]
id = "REQ-C-001"
title = ""
)");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(),
            (IdTitleMap{{"REQ-A-001", "alpha"}, {"REQ-B-001", ""}, {"REQ-C-001", ""}}));
}

TEST(IdTitlePairsTest, IgnoresEverythingButIdsAndTitles) {
  // Keys the full manifest would validate (and reject) are of no concern here.
  const auto result = id_title_pairs(R"(
unknown_top = 1
[scan]
roots = ["does/not/exist"]
[policy]
required_stages = ["nonsense"]
[types]
FR = { description = "Functional requirement" }
[stages.qc]
[[requirements]]
id = "not an id"
title = "t"
type = "UNDECLARED"
priority = "urgent"
required_stages = ["qc", "bogus"]
extra = { nested = true }
[[signoffs]]
requirement = "nobody"
)");
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The id is kept as written: neither its form nor the undeclared type next to it is checked.
  EXPECT_EQ(result.value(), (IdTitleMap{{"not an id", "t"}}));
}

TEST(IdTitlePairsTest, TextWithoutRequirementsGivesEmptyMap) {
  // An empty array is a valid way to have no requirements, while a string or a table under the
  // same key is a shape error.
  for (std::string_view text : {"", "[scan]\nroots = [\".\"]\n", "requirements = []\n"}) {
    const auto result = id_title_pairs(text);
    ASSERT_TRUE(result.ok()) << text;
    EXPECT_TRUE(result.value().empty()) << text;
  }
}

// A repeated id is no error here. The map holds one title per id, so "second" replaces "first"; a
// key repeated inside one entry, by contrast, is a TOML error.
TEST(IdTitlePairsTest, LaterEntryWithTheSameIdWins) {
  const auto result = id_title_pairs(R"(
[[requirements]]
id = "REQ-A-001"
title = "first"
[[requirements]]
id = "REQ-A-001"
title = "second"
)");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (IdTitleMap{{"REQ-A-001", "second"}}));
}

TEST(IdTitlePairsTest, ShapeErrorsNameTheEntryAndItsPosition) {
  struct Case {
    std::string_view input;
    std::string_view message;
  };
  const Case cases[] = {
      {"[[requirements]]\ntitle = \"a\"\n",
       "parse manifest at ref: requirements[0] has no 'id' at line 1, column 1"},
      {"[[requirements]]\nid = \"A\"\n[[requirements]]\nid = 5\n",
       "parse manifest at ref: requirements[1].id must be a string, found integer at line 4, "
       "column 6"},
      {"[[requirements]]\nid = \"A\"\ntitle = [\"x\"]\n",
       "parse manifest at ref: requirements[0].title must be a string, found array at line 3, "
       "column 9"},
      {"requirements = \"x\"\n",
       "parse manifest at ref: 'requirements' must be an array of tables, found string at line "
       "1, column 16"},
      {"[requirements]\nid = \"A\"\n",
       "parse manifest at ref: 'requirements' must be an array of tables, found table at line 1, "
       "column 1"},
      {"requirements = [1]\n",
       "parse manifest at ref: requirements[0] must be a table, found integer at line 1, column "
       "17"},
  };
  for (const Case& c : cases) {
    const auto result = id_title_pairs(c.input);
    ASSERT_FALSE(result.ok()) << c.input;
    // The whole message is compared, so any change to its wording or position has to be made here
    // too.
    EXPECT_EQ(result.error().message, c.message) << c.input;
  }
}

TEST(IdTitlePairsTest, TomlErrorsCarryTheReadersDescriptionAndPosition) {
  // The description itself is the TOML reader's wording; the frame and the
  // position are ours.
  struct Case {
    std::string_view input;
    std::string_view position;
  };
  // The column is not always that of the bad character. For the invalid byte it is the opening
  // quote at column 5, one before the byte; for the unterminated string it is column 19, just past
  // the last letter, where the line ends.
  const Case cases[] = {
      {"not toml at all", " at line 1, column 5"},
      {"[[requirements]]\nid = \"A\"\nid = \"B\"\n", " at line 3, column 6"},  // key twice
      {"x = \"\xFF\"\n", " at line 1, column 5"},                              // not UTF-8
      {"[[requirements]]\nid = \"unterminated\n", " at line 2, column 19"},
  };
  for (const Case& c : cases) {
    const auto result = id_title_pairs(c.input);
    ASSERT_FALSE(result.ok()) << c.input;
    const std::string& message = result.error().message;
    EXPECT_TRUE(message.starts_with("parse manifest at ref: ")) << message;
    EXPECT_TRUE(message.ends_with(c.position)) << message;
    // A message made of the frame and the position alone would pass both checks above; being
    // strictly longer proves there is a description between them.
    EXPECT_GT(message.size(),
              std::string_view("parse manifest at ref: ").size() + c.position.size())
        << message;
  }
}

// ---------------------------------------------------------------------------
// Regression

TEST(IdTitlePairsRegressionTest, DeeplyNestedHeaderIsAnErrorNotACrash) {
  // A table header of 100000 dotted components once overflowed the stack of
  // the TOML reader.
  std::string header = "[a";
  // Counts from 1 because the header already starts with one component, which makes 100000 in
  // total.
  for (int i = 1; i < 100000; ++i) header += ".a";
  const std::string text = "[[requirements]]\nid = \"A\"\n" + header + "]\n";
  const auto result = id_title_pairs(text);
  ASSERT_FALSE(result.ok());
  // The header is the third line of the text. The valid requirement before it does not rescue the
  // result: the call fails as a whole.
  EXPECT_EQ(result.error().message,
            "parse manifest at ref: tables and arrays nested deeper than 256 levels at line 3");
}

// The counterpart of the test above: 100 components stay below the limit of 256, so the depth
// check must let them through and the requirement before them is still read.
TEST(IdTitlePairsRegressionTest, ModeratelyNestedTextStillReads) {
  std::string header = "[a";
  for (int i = 1; i < 100; ++i) header += ".a";
  const auto result = id_title_pairs("[[requirements]]\nid = \"A\"\n" + header + "]\n");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), (IdTitleMap{{"A", ""}}));
}

}  // namespace
}  // namespace zandrel
