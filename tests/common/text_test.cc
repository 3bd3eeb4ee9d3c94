/*
 * Pins down the shared text helpers with tables of input and expected output, plus a few direct
 * checks. Trimming and word splitting keep one rule: Unicode White_Space counts as space, while a
 * zero-width space and malformed bytes are ordinary text. The last two tests tie a failed file
 * read to the same message form that an errno value gives.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zandrel {
namespace {

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceButNotOtherBytes) {
  struct Case {
    std::string_view input;
    std::string_view trimmed;
  };
  // Malformed bytes stop the trimming, so in the last row the spaces between the two 0xFF bytes
  // stay.
  const Case cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\r\n\v\fa\f", "a"},
      {"\u00A0a\u3000", "a"},              // no-break space, ideographic space
      {"\u2028a\u2029", "a"},              // line and paragraph separators
      {"\u200Ba\u200B", "\u200Ba\u200B"},  // zero-width space is not White_Space
      {"\xFF a \xFF", "\xFF a \xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.input), c.trimmed) << "input: " << c.input;
  }
}

TEST(TextTest, AsciiLowerChangesOnlyAToZ) {
  struct Case {
    std::string_view input;
    std::string_view lowered;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09", "azaz09"},
      {"@[`{", "@[`{"},            // the bytes either side of A-Z and a-z
      {"ÃTÃ©", "ÃtÃ©"},  // UTF-8 (É, é) stays as it is
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_lower(c.input), c.lowered) << "input: " << c.input;
  }
  // Evaluated at compile time, so the overload for a single char must stay constexpr. A byte above
  // 0x7F has to come back unchanged even where char is signed and its value is negative.
  static_assert(ascii_lower('Q') == 'q' && ascii_lower('q') == 'q' &&
                ascii_lower('\xC9') == '\xC9');
}

TEST(TextTest, SplitWhiteSpaceGivesMaximalNonSpaceRuns) {
  struct Case {
    std::string_view input;
    std::vector<std::string_view> words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"a", {"a"}},
      {"  a  bc\t\td \n", {"a", "bc", "d"}},
      {"a\u00A0b\u3000c\u2029d", {"a", "b", "c", "d"}},
      {"a\u200Bb", {"a\u200Bb"}},               // zero-width space is not White_Space
      {"\xFF \xE2\x80", {"\xFF", "\xE2\x80"}},  // invalid bytes are word text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_white_space(c.input), c.words) << "input: " << c.input;
  }
}

TEST(TextTest, Utf8Validity) {
  EXPECT_TRUE(is_valid_utf8("plain \u00E9 \u2014 \U0001F600"));
  const std::string_view bad[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "\xE2\x80", "\x80",         "\xFF"};
  for (std::string_view b : bad) EXPECT_FALSE(is_valid_utf8(b)) << testing::PrintToString(b);
  // The literal is split because a hex escape takes in every hex digit after it, so an unsplit "b"
  // would become part of the escape. The one bad byte turns into one U+FFFD and its neighbours
  // stay.
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\uFFFD"
            "b");
}

TEST(TextTest, JoinAsListPutsTheConjunctionBeforeTheLastItemOnly) {
  struct Case {
    std::vector<std::string> items;
    std::string joined;
  };
  const Case cases[] = {
      {{}, ""},
      {{"html"}, "html"},
      {{"html", "markdown"}, "html and markdown"},
      {{"text", "json", "sarif"}, "text, json and sarif"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_as_list(c.items, "and"), c.joined);
  EXPECT_EQ(join_as_list({"'REQ-'", "'SWR-'", "'SYS-'"}, "or"), "'REQ-', 'SWR-' or 'SYS-'");
}

TEST(TextTest, OsErrorTextHasCodeSuffix) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(TextTest, ReadMissingFileGivesOsError) {
  // Success must end the test at the ASSERT, since the next check reads the error.
  auto r = read_text_file("/nonexistent/zandrel/file");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zandrel
