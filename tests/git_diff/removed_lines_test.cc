/*
 * Checks how the lines a diff removes are gathered into runs, each with a file name, the old-side
 * number of its first line and its text. Names and numbers come from the "---" header and the "-"
 * part of the hunk header, so a deleted file is still reported and a renamed one appears under its
 * old name. Both tests compare the full list of runs, one for diffs that can be placed and one for
 * lines that must be left out.
 */
#include "git_diff/removed_lines.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "git_diff/diff_text.h"

namespace zandrel {
namespace {

using testing_support::lines;

// The text of an expected run ends every line with "\n", even if the diff used CRLF or stopped
// without a line feed.
struct Case {
  const char* name;
  std::string diff;
  std::vector<RemovedRun> runs;
};

TEST(RemovedRunsTest, ReadsTheRemovedLinesOfEachHunkAsRuns) {
  const Case cases[] = {
      {"modified file",
       lines({"diff --git a/src/foo.rs b/src/foo.rs", "index 1234567..89abcdef 100644",
              "--- a/src/foo.rs", "+++ b/src/foo.rs", "@@ -1,0 +2,2 @@", "+added 2", "+added 3",
              "@@ -10,2 +12,1 @@", "-old 10", "-old 11", "+new 12"}),
       {{"src/foo.rs", 10, "old 10\nold 11\n"}}},
      {"deleted file: +++ /dev/null hides nothing",
       lines({"diff --git a/src/gone.rs b/src/gone.rs", "deleted file mode 100644",
              "index abcdef0..0000000", "--- a/src/gone.rs", "+++ /dev/null", "@@ -1,3 +0,0 @@",
              "-line one", "-line two", "-line three"}),
       {{"src/gone.rs", 1, "line one\nline two\nline three\n"}}},
      {"new file removes nothing",
       lines({"--- /dev/null", "+++ b/src/new.rs", "@@ -0,0 +1,2 @@", "+a", "+b"}),
       {}},
      {"renamed file: the old name",
       lines({"diff --git a/old.rs b/new.rs", "similarity index 90%", "rename from old.rs",
              "rename to new.rs", "--- a/old.rs", "+++ b/new.rs", "@@ -4 +4 @@", "-x", "+y"}),
       {{"old.rs", 4, "x\n"}}},
      {"context ends a run",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -1,5 +1,3 @@", " a", "-b", " c", "-d", "-e"}),
       {{"f.c", 2, "b\n"}, {"f.c", 4, "d\ne\n"}}},
      {"an added line ends a run",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -1,2 +1,1 @@", "-a", "+z", "-b"}),
       {{"f.c", 1, "a\n"}, {"f.c", 2, "b\n"}}},
      {"a removed line that reads like headers",
       lines({"--- a/q.sql", "+++ b/q.sql", "@@ -3,2 +3,1 @@", "--- a/note", "+++ b/note"}),
       {{"q.sql", 3, "-- a/note\n"}}},
      {"no newline marker keeps the run",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -1,2 +0,0 @@", "-a", "\\ No newline at end of file",
              "-b"}),
       {{"f.c", 1, "a\nb\n"}}},
      {"two files, each its own name",
       lines({"--- a/one.c", "+++ b/one.c", "@@ -7 +6,0 @@", "-gone", "diff --git a/two.c b/two.c",
              "--- a/two.c", "+++ b/two.c", "@@ -2 +2 @@", "-old", "+new"}),
       {{"one.c", 7, "gone\n"}, {"two.c", 2, "old\n"}}},
      {"name ended at a tab",
       lines({"--- a/my file.c\t", "+++ b/my file.c\t", "@@ -1 +0,0 @@", "-x"}),
       {{"my file.c", 1, "x\n"}}},
      {"quoted name",
       lines({"--- \"a/caf\\303\\251.c\"", "+++ \"b/caf\\303\\251.c\"", "@@ -1 +0,0 @@", "-x"}),
       {{"caf\u00e9.c", 1, "x\n"}}},
      {"CRLF line ends",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -2 +1,0 @@", "-x"}, "\r\n"),
       {{"f.c", 2, "x\n"}}},
      {"last line without a line feed",
       "--- a/f.c\n+++ b/f.c\n@@ -2 +1,0 @@\n-x",
       {{"f.c", 2, "x\n"}}},
      {"the last line number there is",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -18446744073709551615 +0,0 @@", "-a"}),
       {{"f.c", 18446744073709551615u, "a\n"}}},
      {"empty", "", {}},
  };
  // Order and grouping count too: a run split in two fails even if its lines and numbers are
  // right.
  for (const Case& c : cases) EXPECT_EQ(removed_runs(c.diff), c.runs) << c.name;
}

TEST(RemovedRunsTest, RecordsNothingItCannotPlace) {
  // A range that starts at the largest 64-bit number with a count of 2 would overflow, so not even
  // its first line is recorded. An omitted count means 1, which is why the last case keeps "a" and
  // drops "b".
  const Case bad[] = {
      {"unreadable hunk header", lines({"--- a/f.c", "+++ b/f.c", "@@ -x +1 @@", "-a"}), {}},
      {"hunk header without a new side", lines({"--- a/f.c", "+++ b/f.c", "@@ -1 @@", "-a"}), {}},
      {"old lines from line 0", lines({"--- a/f.c", "+++ b/f.c", "@@ -0,1 +0,0 @@", "-a"}), {}},
      {"old lines past the largest number",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -18446744073709551615,2 +0,0 @@", "-a", "-b"}),
       {}},
      {"old name without a/", lines({"--- f.c", "+++ b/f.c", "@@ -1 +0,0 @@", "-a"}), {}},
      {"quoted name without a/", lines({"--- \"f.c\"", "+++ b/f.c", "@@ -1 +0,0 @@", "-a"}), {}},
      {"removed line outside a hunk", lines({"--- a/f.c", "+++ b/f.c", "-a"}), {}},
      {"more removed lines than the count",
       lines({"--- a/f.c", "+++ b/f.c", "@@ -1 +0,0 @@", "-a", "-b"}),
       {{"f.c", 1, "a\n"}}},
  };
  for (const Case& c : bad) EXPECT_EQ(removed_runs(c.diff), c.runs) << c.name;
}

}  // namespace
}  // namespace zandrel
