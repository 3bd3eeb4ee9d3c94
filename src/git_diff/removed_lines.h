// The old-side lines a unified diff removes, read as runs: the lines one
// hunk removes one after another, with the old-side number of the first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Consecutive lines that one hunk removes from one file.
struct RemovedRun {
  std::string path;         // the old side's name, as its "--- " header gives it
  uint64_t first_line = 0;  // 1-based old-side number of the run's first line
  std::string text;         // the lines without their "-", each ending in "\n"
  friend bool operator==(const RemovedRun&, const RemovedRun&) = default;
};

// The removed lines of `diff`, in the order the diff gives them. Cannot fail.
//
// A hunk's header ("@@ -OLD,COUNT +NEW,COUNT @@", a missing count being 1)
// says how many old and new lines it holds, and only a "-" line within those
// counts is a removed line; so a removed "-- note" (written "--- note") is a
// line, not a header. A hunk whose header cannot be read, or whose old lines
// would include a line 0 or a number past 2^64-1, records nothing.
// Outside a hunk, a "--- " line names the old side by the rules of
// `read_side_header` with 'a': "--- a/NAME", ended at a tab, or C-quoted.
// "--- /dev/null" (a new file), and a header that cannot be read, name no
// file, and the lines removed under it are not recorded. The "+++ " header
// of the new side plays no part: a deleted file's "+++ /dev/null" hides
// nothing. A context line, an added line or anything else ends a run; a
// "\ No newline at end of file" line does not.
std::vector<RemovedRun> removed_runs(std::string_view diff);

}  // namespace zandrel
