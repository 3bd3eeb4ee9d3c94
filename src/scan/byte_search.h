// Searching a text for the next of a few interesting bytes, or the next pair
// of them, sixteen bytes at a time where the processor has SSE2 and eight at
// a time elsewhere, for the scanner's inner loops, where most bytes are
// uninteresting.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  while (i + 16 <= size) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                      _mm_cmpeq_epi8(x, vc));
    const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    i += 16;
  }
#endif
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

// Bit 7 of every byte of the result is set exactly where the byte of `word`
// equals `byte`.
inline uint64_t byte_equals(uint64_t word, unsigned char byte) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x = word ^ (ONES * byte);
  return ~(((x & LOW_SEVEN) + LOW_SEVEN) | x) & ~LOW_SEVEN;
}

// The position of the first `first` in data[from, size) that is followed by
// `second` (the pair "->", say), or `size` when there is none.
inline size_t find_pair(const char* data, size_t from, size_t size, char first, char second) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i vf = _mm_set1_epi8(first);
  const __m128i vs = _mm_set1_epi8(second);
  // Each step looks at 32 starting bytes and the byte after each.
  while (i + 33 <= size) {
    const auto load = [&](size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    const __m128i low = _mm_and_si128(_mm_cmpeq_epi8(load(i), vf), _mm_cmpeq_epi8(load(i + 1), vs));
    const __m128i high =
        _mm_and_si128(_mm_cmpeq_epi8(load(i + 16), vf), _mm_cmpeq_epi8(load(i + 17), vs));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                          (static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16);
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    i += 32;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 9 <= size) {
      uint64_t here;
      uint64_t next;
      std::memcpy(&here, data + i, 8);
      std::memcpy(&next, data + i + 1, 8);
      const uint64_t hits = byte_equals(here, static_cast<unsigned char>(first)) &
                            byte_equals(next, static_cast<unsigned char>(second));
      if (hits != 0) return i + static_cast<size_t>(std::countr_zero(hits)) / 8;
      i += 8;
    }
  }
#endif
  for (; i + 1 < size; ++i) {
    if (data[i] == first && data[i + 1] == second) return i;
  }
  return size;
}

// The position of the first byte in data[from, size) that equals `single`,
// or equals `doubled` and is followed by another `doubled` or `doubled2`
// followed by another `doubled2` (where a Python triple quote could begin),
// or `size` when there is none.
inline size_t find_byte_or_double(const char* data, size_t from, size_t size, char single,
                                  char doubled, char doubled2) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i vs = _mm_set1_epi8(single);
  const __m128i vd = _mm_set1_epi8(doubled);
  const __m128i vd2 = _mm_set1_epi8(doubled2);
  while (i + 17 <= size) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x, vd), _mm_cmpeq_epi8(y, vd)),
                     _mm_and_si128(_mm_cmpeq_epi8(x, vd2), _mm_cmpeq_epi8(y, vd2)));
    const auto mask =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(pairs, _mm_cmpeq_epi8(x, vs))));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    i += 16;
  }
#endif
  for (; i < size; ++i) {
    const char c = data[i];
    if (c == single) return i;
    if ((c == doubled || c == doubled2) && i + 1 < size && data[i + 1] == c) return i;
  }
  return size;
}

// How many bytes of data[0, size) equal `byte`, eight bytes at a time.
inline size_t count_byte_words(const char* data, size_t size, char byte) {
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

// How many bytes of data[0, size) equal `byte`.
inline size_t count_byte(const char* data, size_t size, char byte) {
  size_t total = 0;
  size_t start = 0;
#if defined(__SSE2__)
  // A match compares as all ones (minus one), so subtracting it counts one
  // up in its byte lane; at most 255 steps run before the lanes are summed,
  // so none wraps.
  const __m128i wanted = _mm_set1_epi8(byte);
  while (start + 16 <= size) {
    const size_t steps = std::min<size_t>((size - start) / 16, 255);
    __m128i lanes = _mm_setzero_si128();
    for (size_t k = 0; k < steps; ++k, start += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(x, wanted));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  return total + count_byte_words(data + start, size - start, byte);
}

}  // namespace zandrel
