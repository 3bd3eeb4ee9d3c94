// Text helpers shared by every module: UTF-8 checks, Unicode White_Space,
// the framing of operating-system errors, and reading a whole text file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_file.h"
#include "zandrel/result.h"

namespace zandrel {

// The message for content that is not valid UTF-8.
inline constexpr std::string_view INVALID_UTF8_MESSAGE = "stream did not contain valid UTF-8";

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// One character of a UTF-8 text: its code point and its length in bytes.
struct Utf8Char {
  char32_t code_point = 0;
  size_t length = 0;  // 0: the bytes there are not a well-formed sequence
};

// The character that starts at byte `i` of `text` (`i` < text.size()), or
// one of length 0 when the bytes there are not well-formed UTF-8.
Utf8Char utf8_char_at(std::string_view text, size_t i);

// True for the bidirectional formatting controls, which reorder the text
// around them: U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069.
bool is_bidi_control(char32_t c);

// True when the code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// True when some character of `text` (decoded as UTF-8) is White_Space.
// Invalid sequences count as non-space.
bool contains_white_space(std::string_view text);

// `text` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

// `text` without trailing White_Space characters.
std::string_view trim_white_space_end(std::string_view text);

// The words of `text`: its maximal runs of characters that are not
// White_Space, in order. Invalid UTF-8 bytes count as non-space.
std::vector<std::string_view> split_white_space(std::string_view text);

// `c` with A to Z turned into a to z; every other byte as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with ascii_lower applied to each byte: only A to Z change, UTF-8
// sequences stay as they are.
std::string ascii_lower(std::string_view text);

// The last component of a '/'-separated repository path: what follows its
// last '/', or the whole path when it holds none. A view into `path`.
constexpr std::string_view last_path_component(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `items` as a sentence lists them: "a", "a and b", "a, b and c", with
// `conjunction` ("and", "or") before the last; "" for none. Cannot fail.
std::string join_as_list(const std::vector<std::string>& items, std::string_view conjunction);

// The operating system's description of `errno_value` followed by
// " (os error {code})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int errno_value);

// Reads the whole file at `path` as UTF-8 text, with the rules and limit of
// read_regular_file (common/read_file.h): only a regular file, never waiting
// on a FIFO, at most MAX_INPUT_BYTES. Fails with that function's ReadError,
// or with INVALID_UTF8_MESSAGE when the content is not UTF-8.
Result<std::string, ReadError> read_text_file(const std::filesystem::path& path);

}  // namespace zandrel
