/*
 * Scores how far apart two byte strings are with a dynamic programming table kept as three rolling
 * rows, then scans the candidate names with that score and keeps the closest one within a limit
 * set by the word's length.
 */
#include "common/nearest.h"

#include <algorithm>

namespace zandrel {

size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the classic table: the one two rows up serves the swaps.
  std::vector<size_t> before(b.size() + 1);
  std::vector<size_t> previous(b.size() + 1);
  std::vector<size_t> current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      // "ab" against "ba" costs 2 by substitution, but the swap gives before[0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // The finished row becomes previous, the old previous becomes before, and the oldest is left
    // in current to be overwritten.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::optional<std::string_view> nearest_name(std::string_view word,
                                             const std::vector<std::string_view>& names) {
  const size_t limit = word.size() <= 4 ? 1 : 2;
  std::optional<std::string_view> best;
  // Starting one past the limit makes the strict comparison below accept distances up to the limit
  // itself.
  size_t best_distance = limit + 1;
  for (std::string_view name : names) {
    const size_t distance = edit_distance(word, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace zandrel
