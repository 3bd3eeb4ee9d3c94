// The rule for repository text on people's and CI logs' streams: controls,
// bidirectional controls, line separators and bytes that are not UTF-8
// shown as escapes, and no workflow command opened.
#include "common/stream_text.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

struct Case {
  std::string_view text;
  std::string_view shown;
};

// Texts that come back as they are.
const Case SAFE[] = {
    {"", ""},
    {"plain REQ-A-001 src/a.rs:3", "plain REQ-A-001 src/a.rs:3"},
    // Printable non-ASCII text, and the invisible characters that reorder
    // nothing.
    {"\xc2\xa0\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
     "\xc2\xa0\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
    {"zero\u200bwidth\u200djoiner\ufeff", "zero\u200bwidth\u200djoiner\ufeff"},
    {"back\\slash \\x1b", "back\\slash \\x1b"},
    // "::" and "#" where no runner reads a command.
    {"std::vector", "std::vector"},
    {"a ::b", "a ::b"},
    {":one colon", ":one colon"},
    {"#[derive] # [x] #vso[", "#[derive] # [x] #vso["},
    {"## heading [x]", "## heading [x]"},
};

// Texts the rule changes.
const Case ESCAPED[] = {
    {"\x1b[2Jgone", "\\x1b[2Jgone"},
    {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
    {std::string_view("nul\0!", 5), "nul\\x00!"},
    {"del\x7f", "del\\x7f"},
    {"\x1b]8;;https://evil\x07", "\\x1b]8;;https://evil\\x07"},  // a hyperlink escape
    // C1 controls: the 8-bit CSI and the other U+0080..U+009F.
    {"\xc2\x9b"
     "31m",
     "\\u009b31m"},
    {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
    // Bidirectional controls and the line and paragraph separators.
    {"abc\u202edcba", "abc\\u202edcba"},
    {"\u061c\u200e\u200f\u202a\u202b\u202c\u202d",
     "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d"},
    {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
    {"one\u2028two\u2029", "one\\u2028two\\u2029"},
    // Bytes that are not UTF-8, one escape each.
    {"\xff", "\\xff"},
    {"a\xe2\x82", "a\\xe2\\x82"},                  // cut short
    {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
    {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
    {"\x9b", "\\x9b"},                             // a raw C1 byte
    // A workflow command: "::" opening the text, after any White_Space
    // (the runner trims it, no-break and ideographic spaces included).
    {"::error file=x::forged", "\\x3a:error file=x::forged"},
    {"::", "\\x3a:"},
    {"  \u00a0\u3000::add-mask::secret", "  \u00a0\u3000\\x3a:add-mask::secret"},
    {"\t::warning::x", "\\x09\\x3a:warning::x"},
    {"REQ\n::error file=x::forged", "REQ\\x0a::error file=x::forged"},
    // The older command form, anywhere in a line, and Azure's.
    {"title ##[error]forged", "title #\\x23[error]forged"},
    {"###[group]", "##\\x23[group]"},
    {"x##vso[task.setvariable]y ##VSO[", "x#\\x23vso[task.setvariable]y #\\x23VSO["},
};

TEST(StreamTextTest, SafeTextIsKept) {
  for (const Case& c : SAFE) {
    EXPECT_EQ(stream_text(c.text), c.shown) << c.text;
    EXPECT_TRUE(is_stream_safe(c.text)) << c.text;
  }
}

// [unit->ZR-STREAM-CI-001]
TEST(StreamTextTest, EveryForbiddenCharacterIsShownAsAnEscape) {
  for (const Case& c : ESCAPED) {
    EXPECT_EQ(stream_text(c.text), c.shown) << c.text;
    EXPECT_FALSE(is_stream_safe(c.text)) << c.text;
  }
}

// For a workflow command's own escaping: line breaks stay, nothing else.
TEST(StreamTextTest, KeepingLineBreaksLeavesOnlyThem) {
  const Case cases[] = {
      {"first\nsecond\r\n", "first\nsecond\r\n"},
      {"a\x1b[8m\tb\n\u202e", "a\\x1b[8m\\x09b\n\\u202e"},
      {"::x", "\\x3a:x"},
      {"\xff", "\\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(stream_text_keeping_line_breaks(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace zandrel
