// The word-at-a-time byte search must agree with a byte-by-byte loop,
// including for bytes that differ from the one sought only in the high bit
// or in one low bit, and for every alignment of the match.
#include "scan/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zandrel {
namespace {

TEST(ByteSearchTest, AgreesWithAPlainLoopOnNearMisses) {
  const char alphabet[] = {'\n', '\x8A', '\x0B', '\x09', '\xFF', 'a', '[', '\xDB', ']', '\x00'};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<size_t> length(0, 70);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t k = length(random); k > 0; --k) text += alphabet[pick(random)];
    const size_t from = text.empty() ? 0 : random() % (text.size() + 1);

    size_t want_count = 0;
    for (char c : text) want_count += c == '\n' ? 1 : 0;
    EXPECT_EQ(count_byte(text.data(), text.size(), '\n'), want_count)
        << testing::PrintToString(text);

    size_t want_at = from;
    while (want_at < text.size() && text[want_at] != '[' && text[want_at] != ']' &&
           text[want_at] != '\n') {
      ++want_at;
    }
    EXPECT_EQ(find_any_of(text.data(), from, text.size(), '[', ']', '\n'), want_at)
        << testing::PrintToString(text) << " from " << from;
  }
}

// Long runs of matches: the count kept per byte position must not wrap
// however many matches fall on it.
TEST(ByteSearchTest, CountsLongRunsOfMatches) {
  for (size_t size : {size_t{4079}, size_t{4080}, size_t{4081}, size_t{100000}}) {
    const std::string all(size, '\n');
    EXPECT_EQ(count_byte(all.data(), all.size(), '\n'), size) << size;
    std::string every_other;
    for (size_t k = 0; k < size; ++k) every_other += k % 2 == 0 ? '\n' : '\x8A';
    EXPECT_EQ(count_byte(every_other.data(), every_other.size(), '\n'), (size + 1) / 2) << size;
  }
}

TEST(ByteSearchTest, FindsPairsLikeAPlainLoop) {
  // '-' and '>' with their high bit set or their lowest bit flipped.
  const char alphabet[] = {'-', '>', '-', '>', '\xAD', '\xBE', ',', '?', 'a', '\n'};
  std::mt19937 random(11);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<size_t> length(0, 100);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t k = length(random); k > 0; --k) text += alphabet[pick(random)];
    const size_t from = text.empty() ? 0 : random() % (text.size() + 1);
    size_t want = from;
    while (want + 1 < text.size() && !(text[want] == '-' && text[want + 1] == '>')) ++want;
    if (want + 1 >= text.size()) want = text.size();
    EXPECT_EQ(find_pair(text.data(), from, text.size(), '-', '>'), want)
        << testing::PrintToString(text) << " from " << from;
  }
}

TEST(ByteSearchTest, FindsAHashOrADoubledQuoteLikeAPlainLoop) {
  // Quotes and "#" with their high bit set or their lowest bit flipped.
  const char alphabet[] = {'#', '"', '\'', '"', '\'', '\xA3', '\xA2', '\xA7', '&', '"', 'a'};
  std::mt19937 random(13);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<size_t> length(0, 60);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (size_t k = length(random); k > 0; --k) text += alphabet[pick(random)];
    const size_t from = text.empty() ? 0 : random() % (text.size() + 1);
    size_t want = from;
    while (want < text.size() && text[want] != '#' &&
           !((text[want] == '"' || text[want] == '\'') && want + 1 < text.size() &&
             text[want + 1] == text[want])) {
      ++want;
    }
    EXPECT_EQ(find_byte_or_double(text.data(), from, text.size(), '#', '"', '\''), want)
        << testing::PrintToString(text) << " from " << from;
  }
}

}  // namespace
}  // namespace zandrel
