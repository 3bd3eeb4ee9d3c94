// A set of line numbers kept as sorted runs of consecutive numbers. A diff
// adds lines in runs, so the lines it touches cost a few bytes per run
// instead of a tree node per line: a large diff is held in a fraction of
// its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <set>
#include <vector>

#include "zandrel/export.h"

namespace zandrel {

class ZANDREL_EXPORT LineSet {
 public:
  // The numbers first to last, both included.
  struct Run {
    uint64_t first = 0;
    uint64_t last = 0;
    friend bool operator==(const Run&, const Run&) = default;
  };

  // Visits the numbers in ascending order.
  class const_iterator {
   public:
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using value_type = uint64_t;
    using difference_type = std::ptrdiff_t;
    using reference = uint64_t;
    using pointer = void;

    const_iterator() = default;
    uint64_t operator*() const { return value_; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class LineSet;
    const_iterator(const Run* run, const Run* end);
    const Run* run_ = nullptr;
    const Run* end_ = nullptr;
    uint64_t value_ = 0;
  };
  using iterator = const_iterator;
  using value_type = uint64_t;
  using size_type = size_t;

  LineSet() = default;
  LineSet(std::initializer_list<uint64_t> lines);
  LineSet(const std::set<uint64_t>& lines);  // NOLINT: implicit, a set is a set

  // The union of `runs`, given in any order, overlapping or not. Each run
  // must have first <= last (a broken invariant otherwise).
  static LineSet from_runs(std::vector<Run> runs);

  // Adds `line`. Cheap when it extends or follows the last run; otherwise
  // it costs time in proportion to the number of runs.
  void insert(uint64_t line);

  bool contains(uint64_t line) const;
  // The number of lines (not of runs).
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Ascending, disjoint and never adjacent: between two runs lies at least
  // one number in neither.
  const std::vector<Run>& runs() const { return runs_; }

  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const LineSet&, const LineSet&) = default;

 private:
  // The diff reader adds each file's lines in the order the diff gives them
  // (`append_unordered`) and puts every set in order once, at the end
  // (`put_in_order`), so that building costs no more than the finished set.
  friend class TouchedLinesBuilder;
  void append_unordered(uint64_t line);
  void put_in_order();

  std::vector<Run> runs_;  // see runs(); out of order only while a builder fills it
  size_t size_ = 0;
};

}  // namespace zandrel
