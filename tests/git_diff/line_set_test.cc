// The run-length set of line numbers behind TouchedLines: it must behave as
// a set of numbers whatever the order of insertion, and keep its runs
// maximal so that equal sets compare equal.
#include "zandrel/line_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <vector>

namespace zandrel {

// Shows runs as "[first, last]" in failure messages.
static void PrintTo(const LineSet::Run& run, std::ostream* out) {
  *out << "[" << run.first << ", " << run.last << "]";
}

namespace {

using LineRun = LineSet::Run;
constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();

std::vector<uint64_t> numbers(const LineSet& set) { return {set.begin(), set.end()}; }

TEST(LineSetTest, InsertKeepsSortedMaximalRuns) {
  struct Case {
    std::vector<uint64_t> inserted;
    std::vector<LineRun> runs;
  };
  const Case cases[] = {
      {{}, {}},
      {{5}, {{5, 5}}},
      {{1, 2, 3, 7, 8}, {{1, 3}, {7, 8}}},
      {{8, 7, 3, 2, 1}, {{1, 3}, {7, 8}}},            // descending
      {{1, 3, 2}, {{1, 3}}},                          // the gap filled joins two runs
      {{10, 1, 5, 4, 6, 2, 3}, {{1, 6}, {10, 10}}},   // joins from below and above
      {{4, 4, 4, 2, 2}, {{2, 2}, {4, 4}}},            // repeats count once
      {{9, 1, 5}, {{1, 1}, {5, 5}, {9, 9}}},          // between two runs, touching neither
      {{MAX, MAX - 1, 0}, {{0, 0}, {MAX - 1, MAX}}},  // the ends of the range
  };
  for (const Case& c : cases) {
    LineSet set;
    for (uint64_t line : c.inserted) set.insert(line);
    EXPECT_EQ(set.runs(), c.runs) << ::testing::PrintToString(c.inserted);
    const std::set<uint64_t> reference(c.inserted.begin(), c.inserted.end());
    EXPECT_EQ(numbers(set), std::vector<uint64_t>(reference.begin(), reference.end()));
    EXPECT_EQ(set.size(), reference.size());
    EXPECT_EQ(set, LineSet(reference));
  }
}

TEST(LineSetTest, FromRunsMergesOverlappingAndAdjacentRunsInAnyOrder) {
  struct Case {
    std::vector<LineRun> given;
    std::vector<LineRun> runs;
    size_t size;
  };
  const Case cases[] = {
      {{}, {}, 0},
      {{{7, 9}, {1, 2}}, {{1, 2}, {7, 9}}, 5},
      {{{1, 5}, {3, 8}}, {{1, 8}}, 8},             // overlapping
      {{{6, 8}, {1, 5}}, {{1, 8}}, 8},             // adjacent, out of order
      {{{1, 10}, {2, 3}, {4, 4}}, {{1, 10}}, 10},  // inside another
      {{{3, 3}, {3, 3}, {1, 1}}, {{1, 1}, {3, 3}}, 2},
      {{{MAX, MAX}, {MAX - 2, MAX - 1}}, {{MAX - 2, MAX}}, 3},
  };
  for (const Case& c : cases) {
    const LineSet set = LineSet::from_runs(c.given);
    EXPECT_EQ(set.runs(), c.runs);
    EXPECT_EQ(set.size(), c.size);
    EXPECT_EQ(set.empty(), c.size == 0);
  }
}

TEST(LineSetTest, ContainsExactlyTheNumbersOfItsRuns) {
  const LineSet set = LineSet::from_runs({{2, 4}, {10, 10}, {MAX, MAX}});
  const std::vector<uint64_t> in = {2, 3, 4, 10, MAX};
  const std::vector<uint64_t> out = {0, 1, 5, 9, 11, MAX - 1};
  for (uint64_t line : in) EXPECT_TRUE(set.contains(line)) << line;
  for (uint64_t line : out) EXPECT_FALSE(set.contains(line)) << line;
  EXPECT_EQ(numbers(set), in);
  const LineSet empty;
  EXPECT_FALSE(empty.contains(0));
  EXPECT_TRUE(empty.begin() == empty.end());
}

}  // namespace
}  // namespace zandrel
