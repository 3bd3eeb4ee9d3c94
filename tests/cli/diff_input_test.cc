// `zandrel diff` on an input that holds no diff at all: a warning on
// standard error, and the report as before.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// Feeds the command input with and without a diff in it, and expects this same empty report every
// time, so the warning is the one thing that tells the two apart. There is no requirement changes
// section because no base is given.
constexpr const char* NOTHING_TOUCHED =
    "touched lines: none\n"
    "touched evidence: none\n"
    "0 file(s) touched, 0 tag(s) on touched lines\n";

TEST(DiffInputTest, InputWithoutAnyDiffIsWarnedAbout) {
  TempRepo repo;
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\n");
  // Begins with a space because it follows the name of the input: the words standard input for a
  // pipe, the path as given for a file.
  const std::string warning = " holds no diff (no file header and no hunk)\n";
  const std::string inputs[] = {
      "",
      "commit 0123456789abcdef\nAuthor: someone\n\n    Fix the build\n",
      "error: could not fetch the pull request\n",
  };
  for (const std::string& input : inputs) {
    const RunResult piped =
        run_zandrel({"diff", "--root", repo.root().string(), "--diff-file", "-"}, input);
    EXPECT_EQ(piped.status, 0) << input;
    EXPECT_EQ(piped.out, NOTHING_TOUCHED) << input;
    EXPECT_EQ(piped.err, "zandrel diff: warning: standard input" + warning) << input;

    repo.write("input.txt", input);
    const std::string file = (repo.root() / "input.txt").string();
    const RunResult read =
        run_zandrel({"diff", "--root", repo.root().string(), "--diff-file", file});
    EXPECT_EQ(read.status, 0) << input;
    EXPECT_EQ(read.out, NOTHING_TOUCHED) << input;
    EXPECT_EQ(read.err, "zandrel diff: warning: " + file + warning) << input;
  }
}

TEST(DiffInputTest, DiffThatAddsNothingIsNoCauseForWarning) {
  TempRepo repo;
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\n");
  // The first diff has a file header but no hunk, the second a hunk whose new side is empty
  // (+0,0). Either one is enough to count as a diff, though no line is touched.
  const std::string diffs[] = {
      "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n",
      "--- a/x.rs\n+++ b/x.rs\n@@ -1 +0,0 @@\n-gone\n",
  };
  for (const std::string& diff : diffs) {
    const RunResult r =
        run_zandrel({"diff", "--root", repo.root().string(), "--diff-file", "-"}, diff);
    EXPECT_EQ(r.status, 0) << diff;
    EXPECT_EQ(r.err, "") << diff;
    EXPECT_EQ(r.out, NOTHING_TOUCHED) << diff;
  }
}

}  // namespace
}  // namespace zandrel::testing
