// Spelling suggestions: the name a mistyped word most likely meant, for
// "did you mean ...?" hints in messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zandrel {

// The number of single-byte insertions, deletions, substitutions and swaps of
// two neighbouring bytes that turn `a` into `b` (each byte edited at most
// once). Cannot fail.
size_t edit_distance(std::string_view a, std::string_view b);

// The name in `names` closest to `word` by edit_distance, when it is close
// enough to be a likely typing slip: at most 1 edit for a word of up to four
// bytes, at most 2 for a longer one. Ties go to the earlier name; a name equal
// to `word` is its own nearest. Nothing when no name is that close.
std::optional<std::string_view> nearest_name(std::string_view word,
                                             const std::vector<std::string_view>& names);

}  // namespace zandrel
