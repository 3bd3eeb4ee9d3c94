/*
 * Rewrites text so that control characters, reordering marks and CI command openers appear as
 * visible escapes. escaped walks the text once, while step_at decides for each position whether it
 * is kept or escaped and how many bytes to advance. The two public writers differ only in whether
 * line breaks survive. is_stream_safe applies the same tests without building output, so a change
 * to the rule in step_at has to be made there too.
 */
#include "common/stream_text.h"

#include "common/text.h"

namespace zandrel {

namespace {

constexpr char HEX[] = "0123456789abcdef";

unsigned char byte_at(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// C1 controls, bidirectional controls and the line and paragraph separators.
bool is_hidden_control(char32_t c) {
  return (c >= 0x80 && c <= 0x9f) || is_bidi_control(c) || c == 0x2028 || c == 0x2029;
}

bool lower_ascii_equal(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// What the rule makes of the character at one position of a text.
struct Step {
  enum class Form { Kept, Byte, CodePoint };
  Form form = Form::Kept;
  size_t length = 1;   // bytes of the text the step covers
  char32_t value = 0;  // the byte or code point an escape shows
};

// command_mark is worked out once for the whole text by the caller; when it is npos, no index
// equals it and that test never fires.
Step step_at(std::string_view text, size_t i, size_t command_mark, bool keep_line_breaks) {
  const unsigned char byte = byte_at(text, i);
  if (byte < 0x80) {
    const bool line_break = byte == '\n' || byte == '\r';
    if ((byte < 0x20 && !(line_break && keep_line_breaks)) || byte == 0x7f || i == command_mark ||
        is_command_hash(text, i)) {
      return {Step::Form::Byte, 1, byte};
    }
    return {};
  }
  const Utf8Char c = utf8_char_at(text, i);
  // A malformed sequence is escaped one byte at a time, so decoding resumes at the very next byte.
  if (c.length == 0) return {Step::Form::Byte, 1, byte};
  if (is_hidden_control(c.code_point)) return {Step::Form::CodePoint, c.length, c.code_point};
  return {Step::Form::Kept, c.length, 0};
}

std::string escaped(std::string_view text, bool keep_line_breaks) {
  const size_t command_mark = leading_command_mark(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const Step step = step_at(text, i, command_mark, keep_line_breaks);
    switch (step.form) {
      case Step::Form::Kept:
        out.append(text.substr(i, step.length));
        break;
      case Step::Form::Byte:
        out += "\\x";
        out += HEX[(step.value >> 4) & 0xf];
        out += HEX[step.value & 0xf];
        break;
      case Step::Form::CodePoint:
        out += "\\u";
        // Four digits are enough because the highest code point is_hidden_control accepts is
        // U+2069. For U+202E the shifts 12, 8, 4 and 0 give 2, 0, 2 and e.
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(step.value >> shift) & 0xf];
        break;
    }
    i += step.length;
  }
  return out;
}

}  // namespace

size_t leading_command_mark(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Char c = utf8_char_at(text, i);
    if (c.length == 0 || !is_white_space(c.code_point)) break;
    i += c.length;
  }
  // For two spaces followed by "::" this returns 2. In a text of nothing but white space i equals
  // text.size(), where substr still yields an empty view.
  return text.substr(i).starts_with("::") ? i : std::string_view::npos;
}

bool is_command_hash(std::string_view text, size_t i) {
  // In "###[" only index 2 passes: at index 1 the rest begins with "#", not "[".
  if (text[i] != '#' || i == 0 || text[i - 1] != '#') return false;
  const std::string_view rest = text.substr(i + 1);
  return rest.starts_with('[') || lower_ascii_equal(rest, "vso[");
}

// [impl->ZR-STREAM-CI-001]
std::string stream_text(std::string_view text) { return escaped(text, false); }

std::string stream_text_keeping_line_breaks(std::string_view text) { return escaped(text, true); }

bool is_stream_safe(std::string_view text) {
  // The loop below accepts a colon as printable ASCII, so an opening "::" has to be caught here.
  if (leading_command_mark(text) != std::string_view::npos) return false;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = byte_at(text, i);
    if (byte >= 0x20 && byte < 0x7f) {  // printable ASCII, the common case
      if (byte == '#' && is_command_hash(text, i)) return false;
      ++i;
      continue;
    }
    if (byte < 0x80) return false;  // C0 control or DEL
    const Utf8Char c = utf8_char_at(text, i);
    if (c.length == 0 || is_hidden_control(c.code_point)) return false;
    i += c.length;
  }
  return true;
}

}  // namespace zandrel
