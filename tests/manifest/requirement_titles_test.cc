// Reading only the ids and titles of a manifest text: the same reader as the
// full manifest's, so both find the same shape error at the same place, but
// no key beyond id and title is read.
#include "manifest/requirement_titles.h"

#include <gtest/gtest.h>

#include <string>

#include "manifest/raw.h"

namespace zandrel {
namespace {

TEST(RequirementTitlesTest, ReadsIdsAndTitlesInFileOrder) {
  const auto read = parse_requirement_titles(
      "[[requirements]]\nid = \"B\"\ntitle = \"b\"\npriority = 7\n[[requirements]]\nid = \"A\"\n"
      "[scan]\nroots = 3\n");
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read.value().size(), 2u);
  EXPECT_EQ(read.value()[0].id, "B");
  EXPECT_EQ(read.value()[0].title, "b");
  EXPECT_EQ(read.value()[1].id, "A");
  EXPECT_EQ(read.value()[1].title, std::nullopt);
}

TEST(RequirementTitlesTest, ShapeErrorsAreTheFullReadersOwn) {
  using Kind = ShapeError::Kind;
  struct Case {
    std::string_view input;
    Kind kind;
    std::string_view where;
    std::string_view expected;
    std::string_view found;
    std::string_view position;
  };
  const Case cases[] = {
      {"requirements = \"x\"\n", Kind::WrongType, "requirements", "array", "string",
       " at line 1, column 16"},
      {"requirements = [1]\n", Kind::WrongType, "requirements[0]", "table", "integer",
       " at line 1, column 17"},
      {"[[requirements]]\ntitle = \"a\"\n", Kind::MissingKey, "requirements[0]", "id", "",
       " at line 1, column 1"},
      {"[[requirements]]\nid = \"A\"\n[[requirements]]\nid = 5\n", Kind::WrongType,
       "requirements[1].id", "string", "integer", " at line 4, column 6"},
      {"[[requirements]]\nid = \"A\"\ntitle = [\"x\"]\n", Kind::WrongType, "requirements[0].title",
       "string", "array", " at line 3, column 9"},
  };
  for (const Case& c : cases) {
    const auto read = parse_requirement_titles(c.input);
    ASSERT_FALSE(read.ok()) << c.input;
    ASSERT_TRUE(read.error().shape.has_value()) << c.input;
    const ShapeError& shape = *read.error().shape;
    EXPECT_EQ(shape.kind, c.kind) << c.input;
    EXPECT_EQ(shape.where, c.where) << c.input;
    EXPECT_EQ(shape.expected, c.expected) << c.input;
    EXPECT_EQ(shape.found, c.found) << c.input;
    EXPECT_EQ(shape.position, c.position) << c.input;
    // The full reader stops at the same value and words it its own way.
    const auto full = parse_raw_manifest(c.input);
    ASSERT_FALSE(full.ok()) << c.input;
    const std::string& message = full.error().message;
    EXPECT_NE(message.find("(" + std::string(c.where) + ": "), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(std::string(c.position) + ")")) << message;
  }
}

TEST(RequirementTitlesTest, TextThatIsNoTomlGivesTheReadersDescription) {
  const auto read = parse_requirement_titles("not toml at all");
  ASSERT_FALSE(read.ok());
  EXPECT_FALSE(read.error().shape.has_value());
  EXPECT_TRUE(read.error().syntax.ends_with(" at line 1, column 5")) << read.error().syntax;
}

}  // namespace
}  // namespace zandrel
