// Searching a text for the next of a few interesting bytes eight bytes at a
// time, for the scanner's inner loops, where most bytes are uninteresting.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zandrel {

// Bit 7 of every byte of the result is set where the byte of `word` equals
// `byte`, and may also be set in bytes above the first match; the lowest set
// bit is exact.
inline uint64_t byte_matches(uint64_t word, unsigned char byte) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  const uint64_t x = word ^ (ONES * byte);
  return (x - ONES) & ~x & HIGHS;
}

// The position of the first byte in data[from, size) equal to `a`, `b` or
// `c`, or `size` when there is none.
inline size_t find_any_of(const char* data, size_t from, size_t size, char a, char b, char c) {
  size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      const uint64_t hits = byte_matches(word, static_cast<unsigned char>(a)) |
                            byte_matches(word, static_cast<unsigned char>(b)) |
                            byte_matches(word, static_cast<unsigned char>(c));
      if (hits != 0) return i + static_cast<size_t>(std::countr_zero(hits)) / 8;
      i += 8;
    }
  }
  while (i < size && data[i] != a && data[i] != b && data[i] != c) ++i;
  return i;
}

// How many bytes of data[0, size) equal `byte`.
inline size_t count_byte(const char* data, size_t size, char byte) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = ONES * static_cast<unsigned char>(byte);
  size_t count = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    const uint64_t x = word ^ pattern;
    // Bit 0 of each byte is set exactly where x has a zero byte; the
    // multiplication sums those bits into the top byte.
    const uint64_t zeros = (~(((x & LOW_SEVEN) + LOW_SEVEN) | x) >> 7) & ONES;
    count += static_cast<size_t>((zeros * ONES) >> 56);
  }
  for (; i < size; ++i) count += data[i] == byte ? 1 : 0;
  return count;
}

}  // namespace zandrel
