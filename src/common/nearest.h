// "Did you mean ...?": the known word closest to a misspelt one, by edit
// distance.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace zandrel {

// The number of single-character insertions, deletions, substitutions and
// swaps of two adjacent characters that turn `a` into `b` (bytes compared
// exactly, so a change of case is an edit).
size_t edit_distance(std::string_view a, std::string_view b);

// The word of `known` nearest to `word`, provided it is close enough to be a
// likely misspelling: at most one edit away, or two when either word is
// longer than five bytes. The first of equally near words wins. Nothing when
// no word is that close, or when `word` is itself known.
std::optional<std::string_view> nearest_word(std::string_view word,
                                             std::span<const std::string_view> known);

}  // namespace zandrel
