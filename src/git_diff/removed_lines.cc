#include "git_diff/removed_lines.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "git_diff/diff_lines.h"
#include "zandrel/git_diff.h"

namespace zandrel {
namespace {

// Reads "START[,COUNT]" after its sign; a missing count is 1.
struct HunkSide {
  uint64_t start = 0;
  uint64_t count = 1;
};

std::optional<uint64_t> read_number(std::string_view text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<HunkSide> read_hunk_side(std::string_view word) {
  HunkSide side;
  const size_t comma = word.find(',');
  const std::optional<uint64_t> start = read_number(word.substr(0, comma));
  if (!start) return std::nullopt;
  side.start = *start;
  if (comma != std::string_view::npos) {
    const std::optional<uint64_t> count = read_number(word.substr(comma + 1));
    if (!count) return std::nullopt;
    side.count = *count;
  }
  return side;
}

struct HunkHeader {
  HunkSide old_side;
  HunkSide new_side;
};

// "@@ -A,B +C,D @@ anything": both sides, or nothing when it does not read.
std::optional<HunkHeader> read_hunk_header(std::string_view line) {
  std::string_view rest = line.substr(3);  // after "@@ "
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view old_word = rest.substr(0, space);
  rest = rest.substr(space + 1);
  const std::string_view new_word = rest.substr(0, rest.find(' '));
  if (!old_word.starts_with('-') || !new_word.starts_with('+')) return std::nullopt;
  const std::optional<HunkSide> old_side = read_hunk_side(old_word.substr(1));
  const std::optional<HunkSide> new_side = read_hunk_side(new_word.substr(1));
  if (!old_side || !new_side) return std::nullopt;
  // Old lines are numbered from 1, and the last must have a number.
  if (old_side->count > 0 &&
      (old_side->start == 0 || old_side->start - 1 > UINT64_MAX - old_side->count)) {
    return std::nullopt;
  }
  return HunkHeader{*old_side, *new_side};
}

}  // namespace

std::vector<RemovedRun> removed_runs(std::string_view diff) {
  std::vector<RemovedRun> runs;
  std::string old_path;       // the old side of the current file,
  bool has_old_path = false;  // when its header names one
  uint64_t old_line = 0;      // old-side number of the next old line
  uint64_t old_left = 0;      // old lines the hunk still holds
  uint64_t new_left = 0;      // new lines the hunk still holds
  bool in_run = false;        // the previous line was removed and recorded

  DiffLines lines(diff);
  while (const std::optional<std::string_view> next = lines.next()) {
    std::string_view line = *next;

    if (old_left > 0 || new_left > 0) {
      const char kind = line.empty() ? ' ' : line.front();
      if (kind == '-' && old_left > 0) {
        if (has_old_path) {
          if (!in_run) runs.push_back(RemovedRun{old_path, old_line, {}});
          runs.back().text.append(line.substr(1)).append(1, '\n');
          in_run = true;
        }
        ++old_line;
        --old_left;
        continue;
      }
      if (kind == '\\') continue;
      if (kind == '+' && new_left > 0) {
        --new_left;
        in_run = false;
        continue;
      }
      if (kind == ' ' && old_left > 0 && new_left > 0) {
        ++old_line;
        --old_left;
        --new_left;
        in_run = false;
        continue;
      }
      // A line the counts do not allow: the hunk is over.
      old_left = 0;
      new_left = 0;
    }
    in_run = false;
    if (line.starts_with("--- ")) {
      SideHeader header = read_side_header(line, 'a');
      has_old_path = header.kind == SideHeader::Kind::File;
      old_path = std::move(header.name);
    } else if (line.starts_with("@@ ")) {
      if (const std::optional<HunkHeader> hunk = read_hunk_header(line)) {
        old_line = hunk->old_side.start;
        old_left = hunk->old_side.count;
        new_left = hunk->new_side.count;
      }
    }
  }
  return runs;
}

}  // namespace zandrel
