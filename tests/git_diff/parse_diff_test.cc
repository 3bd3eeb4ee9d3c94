#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>

#include "git_diff/diff_lines.h"
#include "git_diff/diff_text.h"
#include "zandrel/git_diff.h"

namespace zandrel {
namespace {

using testing_support::lines;

TouchedLines touched(std::string_view diff) {
  Result<TouchedLines, GitError> result = parse_diff(diff);
  EXPECT_TRUE(result.ok());
  return result.ok() ? result.value() : TouchedLines{};
}

const std::string MODIFIED_FILE = lines({
    "diff --git a/src/foo.rs b/src/foo.rs",
    "index 1234567..89abcdef 100644",
    "--- a/src/foo.rs",
    "+++ b/src/foo.rs",
    "@@ -1,0 +2,2 @@",
    "+added line 2",
    "+added line 3",
    "@@ -10,1 +12,1 @@",
    "-old line 10",
    "+modified line 12",
});

TEST(ParseDiffTest, RecordsAddedLinesOfEachHunkFromItsNewSideStart) {
  EXPECT_EQ(touched(MODIFIED_FILE), (TouchedLines{{"src/foo.rs", {2, 3, 12}}}));
}

TEST(ParseDiffTest, NewFileGainsEveryLine) {
  const std::string diff = lines({
      "diff --git a/src/bar.rs b/src/bar.rs",
      "new file mode 100644",
      "index 0000000..abcdef0",
      "--- /dev/null",
      "+++ b/src/bar.rs",
      "@@ -0,0 +1,3 @@",
      "+brand new file",
      "+another line",
      "+last line",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"src/bar.rs", {1, 2, 3}}}));
}

TEST(ParseDiffTest, DeletedFileGainsNothing) {
  const std::string diff = lines({
      "diff --git a/src/gone.rs b/src/gone.rs",
      "deleted file mode 100644",
      "index abcdef0..0000000",
      "--- a/src/gone.rs",
      "+++ /dev/null",
      "@@ -1,3 +0,0 @@",
      "-line one",
      "-line two",
      "-line three",
  });
  EXPECT_EQ(touched(diff), TouchedLines{});
}

TEST(ParseDiffTest, DeletionAfterAModifiedFileDoesNotAddToIt) {
  // "+++ /dev/null" clears the current file, so a stray added line in the
  // deletion's hunk lands nowhere, least of all on src/foo.rs.
  const std::string diff = MODIFIED_FILE + lines({
                                               "diff --git a/gone b/gone",
                                               "deleted file mode 100644",
                                               "--- a/gone",
                                               "+++ /dev/null",
                                               "@@ -1,1 +5,0 @@",
                                               "-x",
                                               "+stray",
                                           });
  EXPECT_EQ(touched(diff), (TouchedLines{{"src/foo.rs", {2, 3, 12}}}));
}

TEST(ParseDiffTest, SeveralFilesKeepTheirOwnLines) {
  const std::string diff = lines({
      "diff --git a/a.txt b/a.txt",
      "--- a/a.txt",
      "+++ b/a.txt",
      "@@ -4,0 +5,1 @@",
      "+a5",
      "diff --git a/dir/b c.txt b/dir/b c.txt",
      "--- a/dir/b c.txt",
      "+++ b/dir/b c.txt",
      "@@ -1,0 +1,2 @@",
      "+b1",
      "+b2",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"a.txt", {5}}, {"dir/b c.txt", {1, 2}}}));
}

TEST(ParseDiffTest, TextWithoutNewSideHeaderGivesEmptyMap) {
  const std::string_view inputs[] = {
      "",
      "\n",
      "hello world\n",
      "@@ -1,0 +1,2 @@\n+orphan\n+lines\n",
      "--- a/x\n+++ a/x\n@@ -1,0 +1,1 @@\n+y\n",
  };
  for (std::string_view input : inputs) {
    EXPECT_EQ(touched(input), TouchedLines{}) << input;
  }
}

TEST(ParseDiffTest, AddedLineBeforeAnyHunkIsNotRecordedButCounted) {
  const std::string diff = lines({"--- a/f", "+++ b/f", "+before hunk", "+second"});
  EXPECT_EQ(touched(diff), (TouchedLines{{"f", {1}}}));
}

TEST(ParseDiffTest, CarriageReturnLineEndingsGiveTheSameMap) {
  std::string crlf;
  for (char c : MODIFIED_FILE) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(touched(crlf), touched(MODIFIED_FILE));

  // The path of a CRLF header carries no carriage return.
  EXPECT_EQ(touched(lines({"--- a/f", "+++ b/f", "@@ -0,0 +1 @@", "+x"}, "\r\n")),
            (TouchedLines{{"f", {1}}}));
}

TEST(ParseDiffTest, LastLineWithoutLineFeedStillCounts) {
  EXPECT_EQ(touched("--- a/f\n+++ b/f\n@@ -0,0 +7,1 @@\n+last"), (TouchedLines{{"f", {7}}}));
}

TEST(ParseDiffTest, PathIsTakenVerbatimAfterTheHeaderPrefix) {
  EXPECT_EQ(touched("--- a/x\n+++ b/ src\\win.rs \n@@ -0,0 +1 @@\n+x\n"),
            (TouchedLines{{" src\\win.rs ", {1}}}));
}

TEST(ParseDiffTest, HunkHeaderSetsTheCounterToTheNewSideStart) {
  struct Case {
    std::string_view header;
    std::set<uint64_t> lines;  // of the two added lines that follow
  };
  const Case cases[] = {
      {"@@ -1,0 +2,2 @@", {2, 3}},
      {"@@ -0,0 +1,3 @@", {1, 2}},
      {"@@ -3 +4 @@", {4, 5}},
      {"@@ -1,2 +30,4 @@ fn add(a + b)", {30, 31}},  // text after the second "+" is ignored
      {"@@ -1 +\u00A09 @@", {9, 10}},                // Unicode whitespace before the number
      // Not a number: the counter becomes 0, so the first added line is
      // skipped and the second lands on line 1.
      {"@@ -1 +abc @@", {1}},
      {"@@ -1 + @@", {1}},
      {"@@ -1 +", {1}},
      {"@@ -1 +7x @@", {1}},
      {"@@ -1 +99999999999999999999 @@", {1}},
      // No "+" at all: the counter keeps its value (11, after the line 10 added
      // before this header).
      {"@@ -1 @@", {11, 12}},
  };
  for (const Case& c : cases) {
    const std::string diff =
        lines({"--- a/f", "+++ b/f", "@@ -0,0 +10,1 @@", "+ten", c.header, "+one", "+two"});
    std::set<uint64_t> expected = c.lines;
    expected.insert(10);
    EXPECT_EQ(touched(diff), (TouchedLines{{"f", expected}})) << c.header;
  }
}

TEST(ParseDiffTest, ContextLinesAdvanceTheCounter) {
  const std::string diff = lines({
      "--- a/f",
      "+++ b/f",
      "@@ -1,4 +1,6 @@",
      " first",
      "+second",
      "-removed",
      " third",
      " fourth",
      "+fifth",
      "\\ No newline at end of file",
      "+sixth",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"f", {2, 5, 6}}}));
}

TEST(ParseDiffTest, GitHeaderLinesChangeNothingInsideAFile) {
  // Between two hunks of one file these header-shaped lines neither reset the
  // counter nor clear the file: only the next "+++" header does.
  const std::string diff = lines({
      "--- a/f",
      "+++ b/f",
      "@@ -0,0 +3,1 @@",
      "+three",
      "diff --git a/f b/f",
      "index 1..2",
      "similarity index 90%",
      "rename from f",
      "rename to g",
      "new file mode 100644",
      "deleted file mode 100644",
      "+four",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"f", {3, 4}}}));
}

// ---------------------------------------------------------------------------
// Regression: a "+++" line is a file header only directly after a "--- " line.

TEST(ParseDiffRegressionTest, AddedLineBeginningWithPlusPlusIsCounted) {
  // The added text "++i;" is printed as "+++i;"; it must not be dropped, or
  // every later added line of the hunk would be numbered one too low.
  const std::string diff = lines({
      "--- a/loop.c",
      "+++ b/loop.c",
      "@@ -0,0 +1,3 @@",
      "+int i = 0;",
      "+++i;",
      "+return i;",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"loop.c", {1, 2, 3}}}));
}

TEST(ParseDiffRegressionTest, AddedPlusPlusLineDirectlyAfterARemovedMinusMinusLineIsCounted) {
  // "--i;" replaced by "++i;" is printed "---i;" then "+++i;". Without the
  // space after its dashes the removed line is no old-side header, so the
  // line after it is an added line, not a new-side header.
  const std::string diff = lines({
      "--- a/loop.c",
      "+++ b/loop.c",
      "@@ -1,3 +1,3 @@",
      " int i = 0;",
      "---i;",
      "+++i;",
      "+return i;",
      "-return 0;",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"loop.c", {2, 3}}}));
}

TEST(ParseDiffRegressionTest, AddedLineLookingLikeANewSideHeaderKeepsTheFile) {
  // The added text "++ b/other" is printed as "+++ b/other"; inside a hunk it
  // is an added line of the current file, not a switch to a file "other".
  const std::string diff = lines({
      "--- a/notes.txt",
      "+++ b/notes.txt",
      "@@ -0,0 +1,3 @@",
      "+one",
      "+++ b/other",
      "+three",
  });
  EXPECT_EQ(touched(diff), (TouchedLines{{"notes.txt", {1, 2, 3}}}));
}

TEST(ParseDiffRegressionTest, AddedLineLookingLikeDevNullKeepsTheFile) {
  const std::string diff =
      lines({"--- a/f", "+++ b/f", "@@ -0,0 +1,2 @@", "++++ /dev/null", "+++ /dev/null"});
  EXPECT_EQ(touched(diff), (TouchedLines{{"f", {1, 2}}}));
}

// ---------------------------------------------------------------------------
// Regression: file names as git writes them in "+++" headers. A name holding
// a space ends with a tab, which ended up in the path; a C-quoted name was
// not read at all, so the tags its lines added were lost.

TEST(ParseDiffRegressionTest, HeadersNameFilesAsGitWritesThem) {
  struct Case {
    std::string_view header;
    std::string path;
  };
  const Case cases[] = {
      {"+++ b/my file.rs\t", "my file.rs"},
      {"+++ b/name\twith text after the tab", "name"},
      {"+++ b/\t", ""},
      {"+++ \"b/q\\\"uote.rs\"", "q\"uote.rs"},
      {"+++ \"b/back\\\\slash.rs\"", "back\\slash.rs"},
      {"+++ \"b/caf\\303\\251.rs\"", "caf\u00E9.rs"},
      {"+++ \"b/tab\\there.rs\"", "tab\there.rs"},
      {"+++ \"b/line\\nfeed.rs\"", "line\nfeed.rs"},
      {"+++ \"b/\\a\\b\\t\\n\\v\\f\\r\\\"\\\\\"", "\a\b\t\n\v\f\r\"\\"},
      {"+++ \"b/\\001\\177.rs\"", "\x01\x7F.rs"},
      // Octal bytes that are not UTF-8 read as U+FFFD, like other paths.
      {"+++ \"b/bad\\377\\300.rs\"", "bad\uFFFD\uFFFD.rs"},
      // After the closing quote, a tab and anything may follow.
      {"+++ \"b/quoted.rs\"\t2024-01-01 00:00:00", "quoted.rs"},
  };
  for (const Case& c : cases) {
    const std::string diff = lines({"--- a/x", c.header, "@@ -0,0 +3,1 @@", "+x"});
    EXPECT_EQ(touched(diff), (TouchedLines{{c.path, {3}}})) << c.header;
  }
}

TEST(ParseDiffRegressionTest, QuotedHeaderThatNamesNoFileIsLikeDevNull) {
  // Each header follows a file that has gained line 1; the header must clear
  // it, so that the next added line lands nowhere.
  const std::string_view headers[] = {
      "+++ \"a/x.rs\"",           // no "b/"
      "+++ \"\"",                 // empty
      "+++ \"b/unterminated.rs",  // no closing quote
      "+++ \"b/trailing\\",       // an escape cut off by the end of the line
      "+++ \"b/bad\\q.rs\"",      // an escape git does not write
      "+++ \"b/octal\\400.rs\"",  // above \377
      "+++ \"b/short\\12\"",      // two octal digits
      "+++ \"b/octal\\08.rs\"",   // not an octal digit
      "+++ \"b/junk.rs\" after",  // text after the closing quote without a tab
  };
  for (std::string_view header : headers) {
    const std::string diff = lines({"--- a/f", "+++ b/f", "@@ -0,0 +1 @@", "+one", "--- a/x",
                                    header, "+stray", "@@ -0,0 +7 @@", "+seven"});
    EXPECT_EQ(touched(diff), (TouchedLines{{"f", {1}}})) << header;
  }
}

TEST(ParseDiffRegressionTest, OtherUnreadableHeadersStillChangeNothing) {
  // Only quoted names are new: any other "+++" header after "--- " leaves
  // the current file and counter as they were.
  const std::string diff =
      lines({"--- a/f", "+++ b/f", "@@ -0,0 +1 @@", "+one", "--- a/f", "+++ a/f", "+two"});
  EXPECT_EQ(touched(diff), (TouchedLines{{"f", {1, 2}}}));
}

TEST(UnquoteCStyleTest, ReadsQuotedNamesAndWhatFollows) {
  struct Case {
    std::string_view text;
    std::string name;
    std::string_view rest;
  };
  const Case good[] = {
      {"\"\"", "", ""},
      {"\"plain\"", "plain", ""},
      {"\"a\\\"b\" tail", "a\"b", " tail"},
      {"\"\\101\\060\"\t", "A0", "\t"},
      {"\"\\000\"", std::string(1, '\0'), ""},
      {"\"first\" \"second\"", "first", " \"second\""},
  };
  for (const Case& c : good) {
    const std::optional<Unquoted> got = unquote_c_style(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->name, c.name) << c.text;
    EXPECT_EQ(got->rest, c.rest) << c.text;
  }
  const std::string_view bad[] = {
      "",        "plain",     " \"space first\"", "\"open",
      "\"\\",    "\"\\x41\"", "\"\\u00e9\"",      "\"\\400\"",
      "\"\\7\"", "\"\\77\"",  "\"\\778\"",        "\"\\e\"",
  };
  for (std::string_view text : bad) EXPECT_FALSE(unquote_c_style(text).has_value()) << text;
}

}  // namespace
}  // namespace zandrel
