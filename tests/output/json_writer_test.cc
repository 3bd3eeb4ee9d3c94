// The streaming JSON writer: layout, escapes, sizing and misuse.
#include "output/json_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zandrel {
namespace {

// A single string is already a complete document, so take() may follow it directly.
std::string string_value(std::string_view text) {
  JsonWriter w;
  w.string(text);
  return w.take();
}

TEST(JsonWriterTest, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string_view input;
    std::string_view written;
  };
  // The NUL row gives its length explicitly, since a string_view made from a plain literal would
  // end at the NUL and be empty. The "a\x0b" row is split in two because a hex escape takes in all
  // the hex digits that follow, and "b" is one.
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00", 1), R"("\u0000")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"a\x0b"
       "b",
       R"("a\u000bb")"},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"\x7f", "\"\x7f\""},           // DEL is not a control below 0x20
      {"src/a.rs", R"("src/a.rs")"},  // solidus unchanged
      {"caf\u00e9 \u2014 \U0001F600", "\"caf\u00e9 \u2014 \U0001F600\""},  // non-ASCII unchanged
      {"\"\\\"", R"("\"\\\"")"},
      // Long texts are checked eight bytes at a time: escapes past the first
      // word, and UTF-8 bytes that differ from '"' or '\' only in the high
      // bit (0xA2 in U+2022, 0xDC in U+0710), must be told apart.
      {"0123456789abcdef\"x", R"("0123456789abcdef\"x")"},
      {"\u2022\u0710\u2022\u0710 text, late control\x01",
       "\"\u2022\u0710\u2022\u0710 text, late control\\u0001\""},
      {"src/module_123/file_45.rs", R"("src/module_123/file_45.rs")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_value(c.input), c.written) << "input: " << ::testing::PrintToString(c.input);
  }
}

TEST(JsonWriterTest, EveryByteThatNeedsAnEscapeReadsBackAtEveryOffset) {
  // Three eight-byte words: each offset is met by the word-at-a-time search
  // at every position within a word, not only by the byte-wise tail.
  const std::string filler = "abcdefghijklmnopqrstuvwx";
  std::string special;
  // The 32 control characters plus the quote and the backslash make 34 special bytes. At 24
  // offsets each, the loops below check 816 strings.
  for (int c = 0x00; c < 0x20; ++c) special += static_cast<char>(c);
  special += "\"\\";
  for (char c : special) {
    for (size_t offset = 0; offset < filler.size(); ++offset) {
      std::string input = filler;
      // Overwriting one letter keeps the input at 24 bytes, so the word boundaries stay in the
      // same place for every case.
      input[offset] = c;
      const std::string written = string_value(input);
      const std::string where = "byte " + std::to_string(static_cast<unsigned char>(c)) +
                                " at offset " + std::to_string(offset) + ": " +
                                ::testing::PrintToString(written);
      // With exceptions turned off, malformed text gives a discarded value and not a throw.
      // is_string() is then false, and the assertion can report which byte and offset failed.
      const auto read_back = nlohmann::json::parse(written, nullptr, false);
      ASSERT_TRUE(read_back.is_string()) << where;
      EXPECT_EQ(read_back.get<std::string>(), input) << where;
    }
  }
}

TEST(JsonWriterTest, LayoutOfNestedAndEmptyContainers) {
  JsonWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.end_array();
  w.key("b");
  w.begin_object();
  w.end_object();
  w.key("c");
  w.begin_array();
  w.number(0);
  // This is 2^64 - 1, the largest value of uint64_t. A path through a signed type or a double
  // would print something else.
  w.number(18446744073709551615u);
  w.boolean(true);
  w.string("x");
  w.begin_array();
  w.end_array();
  w.begin_object();
  // Keys go through the same escaping as string values, which the line feed here shows.
  w.key("d\n");
  w.boolean(false);
  w.end_object();
  w.end_array();
  w.end_object();
  // Closing the outermost container completes the document; take() is refused before that. The
  // text ends at the last brace, with no line feed after it.
  EXPECT_TRUE(w.done());
  EXPECT_EQ(w.take(),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": {},\n"
            "  \"c\": [\n"
            "    0,\n"
            "    18446744073709551615,\n"
            "    true,\n"
            "    \"x\",\n"
            "    [],\n"
            "    {\n"
            "      \"d\\n\": false\n"
            "    }\n"
            "  ]\n"
            "}");
}

// Each case is a whole document in itself. Empty containers stay on one line, with no line break
// between the brackets.
TEST(JsonWriterTest, TopLevelScalarsAndEmptyContainers) {
  const std::pair<std::function<void(JsonWriter&)>, std::string_view> cases[] = {
      {[](JsonWriter& w) { w.number(7); }, "7"},
      {[](JsonWriter& w) { w.boolean(false); }, "false"},
      {[](JsonWriter& w) {
         w.begin_array();
         w.end_array();
       },
       "[]"},
      {[](JsonWriter& w) {
         w.begin_object();
         w.end_object();
       },
       "{}"},
  };
  for (const auto& [write, expected] : cases) {
    JsonWriter w;
    write(w);
    EXPECT_EQ(w.take(), expected);
  }
}

TEST(JsonWriterTest, DeepNestingKeepsTwoSpacesPerLevel) {
  JsonWriter w;
  constexpr int DEPTH = 40;  // deeper than any built-in run of spaces
  for (int i = 0; i < DEPTH; ++i) w.begin_array();
  w.number(1);
  for (int i = 0; i < DEPTH; ++i) w.end_array();
  const std::string text = w.take();
  // Forty open arrays at two spaces each put the number behind 80 spaces.
  const std::string innermost = "\n" + std::string(2 * DEPTH, ' ') + "1\n";
  EXPECT_NE(text.find(innermost), std::string::npos);
  // The last six characters are the closing brackets of the two outermost arrays, indented by two
  // spaces and by none.
  EXPECT_EQ(text.substr(text.size() - 6), "\n  ]\n]");
}

TEST(JsonWriterTest, SizeOnlyWriterCountsExactlyWhatTheWriterWrites) {
  const auto write = [](JsonWriter& w) {
    w.begin_object();
    w.key("esc\"aped");
    w.string("line\nfeed\x01 tab\t \u00e9");
    w.key("list");
    w.begin_array();
    w.number(12345);
    w.begin_object();
    w.end_object();
    w.boolean(true);
    w.end_array();
    w.end_object();
  };
  JsonWriter sizer = JsonWriter::size_only();
  write(sizer);
  JsonWriter writer;
  write(writer);
  EXPECT_TRUE(sizer.done());
  EXPECT_EQ(sizer.size(), writer.take().size());
}

// A writer with a sink hands over the same bytes as one that builds the
// text, in pieces no larger than its buffer, strings longer than the buffer
// and escapes astride its edges included.
TEST(JsonWriterTest, SinkReceivesTheSameBytesInPieces) {
  const auto write = [](JsonWriter& w) {
    w.begin_array();
    for (int i = 0; i < 3000; ++i) {
      w.begin_object();
      w.key("path");
      w.string("src/module_" + std::to_string(i) + "/file \"quoted\"\n.rs");
      w.key("line");
      w.number(static_cast<uint64_t>(i));
      w.end_object();
    }
    // This string takes 270,002 bytes between its quotes, the tab being written as two. Pieces of
    // at most 65,536 bytes hold 262,144 in four, so it alone needs a fifth, which is why more than
    // four pieces are expected below.
    w.string(std::string(200000, 'x') + "\t" + std::string(70000, 'y'));
    w.end_array();
  };
  JsonWriter built;
  write(built);
  const std::string expected = built.take();

  std::vector<std::string> pieces;
  // The sink receives a view that does not own its bytes, so each piece is copied into a string
  // before the call returns.
  JsonWriter streamed([&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  write(streamed);
  // size() is compared before finish(), so it has to count every byte written so far, whether or
  // not the sink has received it.
  EXPECT_EQ(streamed.size(), expected.size());
  // The pieces are joined only after this call. Until then the sink may not have received the end
  // of the document.
  streamed.finish();
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), 64u * 1024);
    joined += piece;
  }
  EXPECT_GT(pieces.size(), 4u);
  EXPECT_EQ(joined, expected);
}

// Each misuse runs in a child process, so its abort does not end the test run. The message is a
// pattern searched for in the child's error output, and a part of the text is enough: "a key
// outside an object" also matches the longer message expected for two keys in a row.
TEST(JsonWriterDeathTest, MisuseStopsTheProgram) {
  struct Case {
    const char* name;
    std::function<void()> misuse;
    const char* message;
  };
  const Case cases[] = {
      {"value in object without key",
       [] {
         JsonWriter w;
         w.begin_object();
         w.number(1);
       },
       "an object member without a key"},
      {"key in array",
       [] {
         JsonWriter w;
         w.begin_array();
         w.key("k");
       },
       "a key outside an object"},
      {"two keys in a row",
       [] {
         JsonWriter w;
         w.begin_object();
         w.key("a");
         w.key("b");
       },
       "a key outside an object or without a value"},
      {"closing object in array",
       [] {
         JsonWriter w;
         w.begin_array();
         w.end_object();
       },
       "closing a container that is not open"},
      {"closing after dangling key",
       [] {
         JsonWriter w;
         // The container is of the right kind, but the key "a" still waits for its value. This is
         // reported with the same message as closing the wrong kind of container.
         w.begin_object();
         w.key("a");
         w.end_object();
       },
       "closing a container that is not open"},
      {"second top-level value",
       [] {
         JsonWriter w;
         // The first number already completes the document, so it is the next call that stops the
         // program.
         w.number(1);
         w.number(2);
       },
       "a second top-level value"},
      {"taking unfinished document",
       [] {
         JsonWriter w;
         w.begin_array();
         (void)w.take();
       },
       "taking an unfinished document"},
      {"taking from a streaming writer",
       [] {
         // The document is complete after the number, so take() is refused because of the sink:
         // the text goes there and is not kept to be returned.
         JsonWriter w([](std::string_view) {});
         w.number(1);
         (void)w.take();
       },
       "taking an unfinished document"},
      {"finishing unfinished document",
       [] {
         JsonWriter w([](std::string_view) {});
         w.begin_array();
         w.finish();
       },
       "finishing an unfinished document"},
      {"finishing a writer without a sink",
       [] {
         // The reverse case: the document is complete, but there is no sink to finish. A writer
         // without one ends with take(), a writer with one ends with finish().
         JsonWriter w;
         w.number(1);
         w.finish();
       },
       "finishing an unfinished document"},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(c.misuse(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
