// is_valid_utf8 checks sixteen ASCII bytes at a time; a bad or good
// multi-byte sequence must be judged the same wherever it falls relative to
// those blocks.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace zandrel {
namespace {

TEST(Utf8FastPathTest, SequencesAreJudgedTheSameAtEveryOffset) {
  struct Case {
    std::string_view input;
    bool valid;
  };
  const Case cases[] = {
      {"\u00E9", true},    {"\u2014", true},        {"\U0001F600", true},
      {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
      {"\xE2\x80", false}, {"\x80", false},         {"\xFF", false},
      {"\xC3", false},     {"\xF0\x9F\x98", false},
  };
  for (const Case& c : cases) {
    for (size_t before = 0; before <= 40; ++before) {
      for (size_t after : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{33}}) {
        const std::string text =
            std::string(before, 'a') + std::string(c.input) + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), c.valid)
            << testing::PrintToString(c.input) << " after " << before << " bytes, before " << after;
      }
    }
  }
}

TEST(Utf8FastPathTest, LongTextsWithScatteredMultiByteCharacters) {
  std::string text;
  for (int k = 0; k < 200; ++k) text += std::string(static_cast<size_t>(k % 23), 'x') + "\u00E9";
  EXPECT_TRUE(is_valid_utf8(text));
  text[text.size() / 2] = '\xFF';
  EXPECT_FALSE(is_valid_utf8(text));
}

}  // namespace
}  // namespace zandrel
