/*
 * Decodes UTF-8 by hand and builds the text helpers on that one decoder. decode_utf8 gives the
 * length of the sequence at a position, or 0 for malformed bytes, which the white space helpers
 * treat as single non-space characters. is_valid_utf8 pairs it with skip_ascii, which jumps over
 * plain ASCII in blocks, and read_text_file runs that check on what read_regular_file returns. The
 * trimming and splitting functions return views into their argument, so its buffer must outlive
 * them.
 */
#include "common/text.h"

#include <unicode/uchar.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zandrel {
namespace {

// Decodes one UTF-8 sequence at text[i]. Returns its length, or 0 when the
// bytes there are not a valid sequence.
size_t decode_utf8(std::string_view text, size_t i, char32_t& out) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would exceed U+10FFFF, so
  // these ranges leave them out along with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
  // from reading past the end.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, below the three-byte minimum of 0x800, and is refused as overlong;
  // ED A0 80 gives 0xD800, a surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

// The position of the first byte at or after `i` with its high bit set, or
// `size`: thirty-two bytes a step with SSE2, sixteen elsewhere.
size_t skip_ascii(const char* data, size_t i, size_t size) {
#if defined(__SSE2__)
  while (i + 32 <= size) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) == 0) {
      i += 32;
      continue;
    }
    // Bit k of high stands for the byte at i + k, with a in bits 0 to 15 and b in bits 16 to 31.
    // If the first high byte is b's byte 3, the lowest set bit is 19.
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(a)) |
                          (static_cast<uint32_t>(_mm_movemask_epi8(b)) << 16);
    return i + static_cast<size_t>(std::countr_zero(high));
  }
#endif
  constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
  while (i + 16 <= size) {
    uint64_t a;
    uint64_t b;
    // memcpy allows the load from an address that is not aligned for uint64_t.
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, data + i + 8, 8);
    if (((a | b) & HIGH_BITS) == 0) {
      i += 16;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      const uint64_t high_a = a & HIGH_BITS;
      // On a little-endian machine the lowest set bit belongs to the earliest byte: bit 23 means
      // 23 / 8 = 2, the third byte.
      return i +
             (high_a != 0 ? std::countr_zero(high_a) / 8 : 8 + std::countr_zero(b & HIGH_BITS) / 8);
    }
    // With another byte order the position is left to the byte loop below, which finds it within
    // these sixteen bytes.
    break;
  }
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const char* const data = text.data();
  const size_t size = text.size();
  size_t i = skip_ascii(data, 0, size);
  while (i < size) {
    char32_t cp;
    const size_t len = decode_utf8(text, i, cp);
    if (len == 0) return false;
    i += len;
    // Runs of non-ASCII text are decoded without a trip through the search.
    if (i < size && static_cast<unsigned char>(data[i]) < 0x80) i = skip_ascii(data, i, size);
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      // The UTF-8 form of U+FFFD. Each undecodable byte gets its own, so a three-byte character
      // cut to two bytes becomes two of them, and the result can outgrow the input.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

Utf8Char utf8_char_at(std::string_view text, size_t i) {
  char32_t code_point;
  const size_t length = decode_utf8(text, i, code_point);
  // code_point is not set when decoding fails, so it must not be read in that case.
  return length == 0 ? Utf8Char{} : Utf8Char{code_point, length};
}

bool is_bidi_control(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_white_space(char32_t c) {
  // ASCII is answered without calling ICU; 0x09 to 0x0D are tab, line feed, vertical tab, form
  // feed and carriage return.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool contains_white_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      ++i;
      continue;
    }
    if (is_white_space(cp)) return true;
    i += len;
  }
  return false;
}

std::string_view trim_white_space_end(std::string_view text) {
  // Walk forward so that multi-byte characters are decoded from their start.
  size_t end = 0;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t len = decode_utf8(text, i, cp);
    const bool space = len != 0 && is_white_space(cp);
    if (len == 0) len = 1;
    i += len;
    // Only a non-space character moves end, so inner spaces stay and a trailing run drops off: "a
    // b" plus two spaces ends at 3.
    if (!space) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const size_t len = decode_utf8(text, i, cp);
    if (len == 0 || !is_white_space(cp)) break;
    i += len;
  }
  return trim_white_space_end(text.substr(i));
}

std::string join_as_list(const std::vector<std::string>& items, std::string_view conjunction) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    // With three items, the second is preceded by a comma and the last by the conjunction; with
    // two, only the conjunction appears.
    if (i > 0) out += i + 1 == items.size() ? " " + std::string(conjunction) + " " : ", ";
    out += items[i];
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  bool in_word = false;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t len = decode_utf8(text, i, cp);
    const bool space = len != 0 && is_white_space(cp);
    if (len == 0) len = 1;
    if (space && in_word) {
      words.push_back(text.substr(start, i - start));
      in_word = false;
    } else if (!space && !in_word) {
      start = i;
      in_word = true;
    }
    i += len;
  }
  // A word that runs to the end of the text meets no space to close it in the loop.
  if (in_word) words.push_back(text.substr(start));
  return words;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string os_error_text(int errno_value) {
  return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) +
         ")";
}

Result<std::string, ReadError> read_text_file(const std::filesystem::path& path) {
  Result<std::string, ReadError> data = read_regular_file(path);
  if (!data.ok()) return data;
  if (!is_valid_utf8(data.value())) return ReadError{std::string(INVALID_UTF8_MESSAGE)};
  return data;
}

}  // namespace zandrel
