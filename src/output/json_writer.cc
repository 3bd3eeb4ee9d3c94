#include "output/json_writer.h"

#include <charconv>
#include <utility>

#include "common/check.h"

namespace zandrel {

namespace {

constexpr std::string_view SPACES = "                                                                ";

// The escape sequence of a byte that cannot stand as it is inside a JSON
// string, or an empty view for one that can.
std::string_view escape_of(unsigned char c, char (&buf)[6]) {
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

}  // namespace

JsonWriter JsonWriter::size_only() {
  JsonWriter w;
  w.counting_ = true;
  return w;
}

void JsonWriter::reserve(size_t bytes) {
  if (!counting_) out_.reserve(bytes);
}

void JsonWriter::put(std::string_view text) {
  if (counting_) {
    counted_ += text.size();
  } else {
    out_.append(text);
  }
}

void JsonWriter::put(char c) {
  if (counting_) {
    ++counted_;
  } else {
    out_.push_back(c);
  }
}

void JsonWriter::put_indent(size_t depth) {
  size_t n = 2 * depth;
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
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    put(text.substr(run, i - run));
    put(escape_of(c, buf));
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
  put(frame.empty ? "\n" : ",\n");
  frame.empty = false;
  put_indent(stack_.size());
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
  if (!frame.empty) {
    put('\n');
    put_indent(stack_.size());
  }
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
  put(frame.empty ? "\n" : ",\n");
  frame.empty = false;
  put_indent(stack_.size());
  put_quoted(name);
  put(": ");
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

void JsonWriter::boolean(bool value) {
  before_value();
  put(value ? std::string_view("true") : std::string_view("false"));
  after_value();
}

std::string JsonWriter::take() {
  ZANDREL_CHECK(done_ && !counting_, "JSON writer: taking an unfinished document");
  return std::move(out_);
}

}  // namespace zandrel
