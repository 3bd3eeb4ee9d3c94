#include "zandrel/line_set.h"

#include <algorithm>
#include <limits>

#include "zandrel/check.h"

namespace zandrel {
namespace {

constexpr uint64_t MAX_LINE = std::numeric_limits<uint64_t>::max();

// True when `line` directly follows `run` (no number lies between them).
bool follows(const LineSet::Run& run, uint64_t line) {
  return run.last != MAX_LINE && line == run.last + 1;
}

}  // namespace

LineSet::const_iterator::const_iterator(const Run* run, const Run* end)
    : run_(run), end_(end), value_(run != end ? run->first : 0) {}

LineSet::const_iterator& LineSet::const_iterator::operator++() {
  if (value_ != run_->last) {
    ++value_;
  } else {
    ++run_;
    value_ = run_ != end_ ? run_->first : 0;
  }
  return *this;
}

LineSet::LineSet(std::initializer_list<uint64_t> lines) {
  for (uint64_t line : lines) insert(line);
}

LineSet::LineSet(const std::set<uint64_t>& lines) {
  for (uint64_t line : lines) insert(line);
}

LineSet LineSet::from_runs(std::vector<Run> runs) {
  LineSet set;
  set.runs_ = std::move(runs);
  set.put_in_order();
  return set;
}

void LineSet::append_unordered(uint64_t line) {
  if (!runs_.empty() && follows(runs_.back(), line)) {
    runs_.back().last = line;
  } else {
    runs_.push_back({line, line});
  }
}

void LineSet::put_in_order() {
  std::sort(runs_.begin(), runs_.end(),
            [](const Run& a, const Run& b) { return a.first < b.first; });
  // Merge in place: the first `kept` runs are final.
  size_t kept = 0;
  for (const Run& run : runs_) {
    ZANDREL_CHECK(run.first <= run.last, "line set: a run ends before it begins");
    Run* const previous = kept > 0 ? &runs_[kept - 1] : nullptr;
    if (previous != nullptr && (run.first <= previous->last || follows(*previous, run.first))) {
      previous->last = std::max(previous->last, run.last);
    } else {
      runs_[kept++] = run;
    }
  }
  runs_.resize(kept);
  size_ = 0;
  for (const Run& run : runs_) size_ += run.last - run.first + 1;
}

void LineSet::insert(uint64_t line) {
  if (runs_.empty() || (runs_.back().last < line && !follows(runs_.back(), line))) {
    runs_.push_back({line, line});
    ++size_;
    return;
  }
  // The first run that ends at or after `line - 1`, that is, the first that
  // holds `line` or touches it from below.
  auto it = std::lower_bound(runs_.begin(), runs_.end(), line, [](const Run& run, uint64_t l) {
    return run.last < l && !follows(run, l);
  });
  if (it == runs_.end()) {
    runs_.push_back({line, line});
  } else if (it->first <= line && line <= it->last) {
    return;  // already there
  } else if (follows(*it, line)) {
    it->last = line;
    // Now it may touch the next run: join them.
    const auto next = it + 1;
    if (next != runs_.end() && follows(*it, next->first)) {
      it->last = next->last;
      runs_.erase(next);
    }
  } else if (line + 1 == it->first) {
    it->first = line;
  } else {
    runs_.insert(it, Run{line, line});
  }
  ++size_;
}

bool LineSet::contains(uint64_t line) const {
  // The first run that ends at or after `line`.
  const auto it = std::lower_bound(runs_.begin(), runs_.end(), line,
                                   [](const Run& run, uint64_t l) { return run.last < l; });
  return it != runs_.end() && it->first <= line;
}

LineSet::const_iterator LineSet::begin() const {
  return const_iterator(runs_.data(), runs_.data() + runs_.size());
}

LineSet::const_iterator LineSet::end() const {
  const Run* end = runs_.data() + runs_.size();
  return const_iterator(end, end);
}

}  // namespace zandrel
