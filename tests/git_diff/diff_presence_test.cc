#include "git_diff/diff_presence.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrel {
namespace {

TEST(HoldsDiffTest, FindsAFileHeaderOrAHunk) {
  const std::string diffs[] = {
      // A mode change alone: a file header and no hunk.
      "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n",
      // A plain diff -u of two files.
      "--- a.txt\t2024-01-01\n+++ b.txt\t2024-01-02\n@@ -1 +1 @@\n-a\n+b\n",
      // Headers without a hunk, and a hunk without headers.
      "--- a/x\n+++ b/x\n",
      "@@ -0,0 +1 @@\n+x\n",
      // Carriage returns, and no final line feed.
      "note\r\ndiff --git a/x b/x\r\n",
      "@@ -1 +1 @@",
  };
  for (const std::string& text : diffs) EXPECT_TRUE(holds_diff(text)) << text;
}

TEST(HoldsDiffTest, TextWithoutHeadersOrHunksHoldsNone) {
  const std::string others[] = {
      "",
      "\n\n",
      "commit 0123456789abcdef\nAuthor: someone\n\n    Fix the build\n",
      // Markdown and YAML look alike in places but are no diff.
      "# Title\n---\ntext\n",
      "--- \nkey: value\n",
      "+++ b/x\n--- a/x\n",  // the two headers in the wrong order
      "diff --gitx\n@@-1 +1 @@\n",
      " @@ -1 +1 @@\n",
  };
  for (const std::string& text : others) EXPECT_FALSE(holds_diff(text)) << text;
}

}  // namespace
}  // namespace zandrel
