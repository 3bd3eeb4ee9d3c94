#include "output/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "zandrel/check.h"

namespace zandrel {

namespace {

// A line feed and the indentation of up to 64 levels, cut to length as
// needed; deeper levels are padded from SPACES.
constexpr std::string_view NEWLINE_INDENT =
    "\n                                                                "
    "                                                                ";
constexpr std::string_view SPACES = NEWLINE_INDENT.substr(1);

// True when one of the eight bytes of `word` is below 0x20, a quotation mark
// or a backslash: the bytes a JSON string cannot hold as they are. Each test
// leaves a high bit set for a matching byte, and none for bytes of 0x80 and
// above, so UTF-8 sequences never match. A borrow between bytes can only
// start at a byte that matched, so the answer for the word is exact.
bool word_needs_escape(uint64_t word) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  const uint64_t ascii = ~word & HIGHS;  // high bit set where the byte is < 0x80
  const uint64_t below_space = (word - ONES * 0x20) & ascii;
  const uint64_t quote = ((word ^ (ONES * '"')) - ONES) & ~(word ^ (ONES * '"')) & HIGHS;
  const uint64_t backslash = ((word ^ (ONES * '\\')) - ONES) & ~(word ^ (ONES * '\\')) & HIGHS;
  return (below_space | quote | backslash) != 0;
}

// The position of the first byte of `text` at or after `from` that needs an
// escape, or text.size() when there is none.
size_t find_escape(std::string_view text, size_t from) {
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word_needs_escape(word)) break;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
  }
  return i;
}

// Asks the kernel to back a large, still untouched buffer with huge pages.
// Writing a document of a hundred megabytes otherwise spends much of its
// time taking one page fault per 4 KiB; the request is a hint, and a kernel
// that declines it changes nothing but the speed.
void advise_huge_pages(char* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t HUGE_PAGE = size_t{2} << 20;
  constexpr size_t WORTHWHILE = size_t{32} << 20;
  if (size < WORTHWHILE) return;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t last = (begin + size) & ~(HUGE_PAGE - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

std::string_view json_escape(unsigned char c, char (&buf)[6]) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (c >= 0x20) return {};
  constexpr std::string_view HEX = "0123456789abcdef";
  buf[0] = '\\';
  buf[1] = 'u';
  buf[2] = '0';
  buf[3] = '0';
  buf[4] = HEX[c >> 4];
  buf[5] = HEX[c & 0xF];
  return {buf, 6};
}

JsonWriter::JsonWriter() : chunk_(std::make_unique_for_overwrite<char[]>(CHUNK)) {}

JsonWriter::JsonWriter(TextSink sink) : JsonWriter() { sink_ = std::move(sink); }

JsonWriter::~JsonWriter() = default;
JsonWriter::JsonWriter(JsonWriter&&) noexcept = default;
JsonWriter& JsonWriter::operator=(JsonWriter&&) noexcept = default;

JsonWriter JsonWriter::size_only() {
  JsonWriter w;
  w.counting_ = true;
  return w;
}

JsonWriter JsonWriter::compact_for_script() {
  JsonWriter w;
  w.compact_ = true;
  return w;
}

void JsonWriter::reserve(size_t bytes) {
  if (counting_ || sink_ || bytes <= out_.capacity()) return;
  const bool fresh = out_.empty();
  out_.reserve(bytes);
  if (fresh) advise_huge_pages(out_.data(), out_.capacity());
}

void JsonWriter::flush() {
  if (!counting_) {
    const std::string_view piece(chunk_.get(), used_);
    if (sink_) {
      if (!piece.empty()) sink_(piece);
    } else {
      out_.append(piece);
    }
  }
  counted_ += used_;
  used_ = 0;
}

void JsonWriter::put_slow(std::string_view text) {
  while (!text.empty()) {
    if (used_ == CHUNK) flush();
    const size_t n = std::min(text.size(), CHUNK - used_);
    std::memcpy(chunk_.get() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
}

void JsonWriter::put_newline_indent(size_t depth) {
  size_t n = 2 * depth;
  // Up to this deep, the line feed and indentation are copied as one block
  // of fixed size, of which only the first n + 1 bytes count.
  constexpr size_t BLOCK = 64;
  static_assert(BLOCK <= NEWLINE_INDENT.size());
  if (n < BLOCK && CHUNK - used_ >= BLOCK) {
    std::memcpy(chunk_.get() + used_, NEWLINE_INDENT.data(), BLOCK);
    used_ += n + 1;
    return;
  }
  if (n < NEWLINE_INDENT.size()) {
    put(NEWLINE_INDENT.substr(0, n + 1));
    return;
  }
  put('\n');
  while (n > SPACES.size()) {
    put(SPACES);
    n -= SPACES.size();
  }
  put(SPACES.substr(0, n));
}

void JsonWriter::put_quoted(std::string_view text) {
  put('"');
  size_t run = 0;
  char buf[6];
  if (compact_) {
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<') continue;
      put(text.substr(run, i - run));
      put(c == '<' ? std::string_view("\\u003c") : json_escape(c, buf));
      run = i + 1;
    }
    put(text.substr(run));
    put('"');
    return;
  }
  for (size_t i = find_escape(text, 0); i < text.size(); i = find_escape(text, i + 1)) {
    put(text.substr(run, i - run));
    put(json_escape(static_cast<unsigned char>(text[i]), buf));
    run = i + 1;
  }
  put(text.substr(run));
  put('"');
}

// Writes what precedes a value: nothing at the top level or after a key,
// the separator and indentation inside an array.
void JsonWriter::before_value() {
  ZANDREL_CHECK(!done_, "JSON writer: a second top-level value");
  if (stack_.empty()) return;
  Frame& frame = stack_.back();
  if (frame.object) {
    ZANDREL_CHECK(after_key_, "JSON writer: an object member without a key");
    after_key_ = false;
    return;
  }
  if (!frame.empty) put(',');
  frame.empty = false;
  if (!compact_) put_newline_indent(stack_.size());
}

void JsonWriter::after_value() {
  if (stack_.empty()) done_ = true;
}

void JsonWriter::begin(bool object) {
  before_value();
  put(object ? '{' : '[');
  stack_.push_back(Frame{object, true});
}

void JsonWriter::end(bool object) {
  ZANDREL_CHECK(!stack_.empty() && stack_.back().object == object && !after_key_,
                "JSON writer: closing a container that is not open");
  const Frame frame = stack_.back();
  stack_.pop_back();
  if (!frame.empty && !compact_) put_newline_indent(stack_.size());
  put(object ? '}' : ']');
  after_value();
}

void JsonWriter::begin_object() { begin(true); }
void JsonWriter::end_object() { end(true); }
void JsonWriter::begin_array() { begin(false); }
void JsonWriter::end_array() { end(false); }

void JsonWriter::key(std::string_view name) {
  ZANDREL_CHECK(!stack_.empty() && stack_.back().object && !after_key_,
                "JSON writer: a key outside an object or without a value");
  Frame& frame = stack_.back();
  if (!frame.empty) put(',');
  frame.empty = false;
  if (!compact_) put_newline_indent(stack_.size());
  put_quoted(name);
  put(compact_ ? std::string_view(":") : std::string_view(": "));
  after_key_ = true;
}

void JsonWriter::string(std::string_view value) {
  before_value();
  put_quoted(value);
  after_value();
}

void JsonWriter::number(uint64_t value) {
  before_value();
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  put(std::string_view(buf, static_cast<size_t>(result.ptr - buf)));
  after_value();
}

void JsonWriter::signed_number(int64_t value) {
  before_value();
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  put(std::string_view(buf, static_cast<size_t>(result.ptr - buf)));
  after_value();
}

void JsonWriter::boolean(bool value) {
  before_value();
  put(value ? std::string_view("true") : std::string_view("false"));
  after_value();
}

std::string JsonWriter::take() {
  ZANDREL_CHECK(done_ && !counting_ && !sink_, "JSON writer: taking an unfinished document");
  flush();
  return std::move(out_);
}

void JsonWriter::finish() {
  ZANDREL_CHECK(done_ && sink_, "JSON writer: finishing an unfinished document");
  flush();
}

}  // namespace zandrel
