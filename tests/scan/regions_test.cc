/*
 * Checks which parts of a line count as comment text in each language, and what state a line
 * leaves for the next. Rows pair an input line with the expected regions and the state after it.
 * comment_regions carries a flag for an open block comment, while python_regions carries the
 * delimiter of an open triple-quoted string. The single-line tables start each row afresh, but the
 * multi-line tests pass each result into the next call, so the order of their steps matters.
 */
#include "zandrel/regions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zandrel {
namespace {

using Regions = std::vector<std::string_view>;

// python_regions reports an open string by its delimiter, so the expected states are these exact
// texts and not a flag.
const std::string TRIPLE_DQ = "\"\"\"";
const std::string TRIPLE_SQ = "'''";

struct LineCase {
  Lang lang;
  std::string_view input;
  // Regions keep their comment delimiters. An empty list means the line has no comment, while {""}
  // means one region of length zero, as for an empty Markdown line.
  Regions regions;
  bool in_block_after = false;
};

// [unit->ZR-SCAN-C-001]
// [unit->ZR-SCAN-HASH-001]
// [unit->ZR-SCAN-MARKDOWN-001]
// [unit->ZR-SCAN-TLA-001]
TEST(RegionsTest, SingleLineRegionsPerLanguage) {
  const LineCase cases[] = {
      {Lang::Rust, "let x = 1; // tail comment", {"// tail comment"}},
      {Lang::Rust, "let s = \"//\"; do_thing();", {}},
      {Lang::JsTs,
       "const tag = '[impl->REQ-A-001]'; // [unit->REQ-A-001]",
       {"// [unit->REQ-A-001]"}},
      {Lang::Cpp, "code(); /* inline */ more();", {"/* inline */"}},
      {Lang::Cpp, "/* a */ x /* b */ // c", {"/* a */", "/* b */", "// c"}},
      {Lang::Cpp, "a = \"x\\\"// still string\"; // real", {"// real"}},
      {Lang::Cpp, "a = \"\\\\\"; // after escaped backslash", {"// after escaped backslash"}},
      {Lang::Cpp, "s = \"open // no close", {}},
      {Lang::Cpp, "c = '\"'; // in string until next quote", {}},
      {Lang::Cpp, "x */ not a close", {}},
      {Lang::Cpp, "/*/ still open", {"/*/ still open"}, true},
      {Lang::Cpp, "/**/ x", {"/**/"}},
      {Lang::Cpp, "// a /* b", {"// a /* b"}},
      {Lang::Cpp, "/* a // b */ c", {"/* a // b */"}},
      {Lang::Cpp, "x = 1 / 2; y = a /b", {}},
      {Lang::Cpp, "\"\\", {}},
      {Lang::Markdown, "plain text [doc->REQ-A-001]", {"plain text [doc->REQ-A-001]"}},
      {Lang::Markdown, "", {""}},
      {Lang::Tla, "Promote == ready = gen  \\* [impl->REQ-UPD-3]", {"\\* [impl->REQ-UPD-3]"}},
      {Lang::Tla, "\\* whole line", {"\\* whole line"}},
      {Lang::Tla, "Init == gen = 0 /\\ ready = 0", {}},
      {Lang::Tla, "(* [doc->REQ-UPD-3] *)", {}},
      {Lang::Python, "x = 1  # hello world", {"# hello world"}},
      {Lang::Python, "x = 1", {}},
      {Lang::Python,
       "s = \"\"\"doc\"\"\"  # only the hash counts here",
       {"# only the hash counts here"}},
      {Lang::Yaml, "name: build  # [impl->REQ-CI-PIPELINE]", {"# [impl->REQ-CI-PIPELINE]"}},
      {Lang::Yaml, "name: build", {}},
      {Lang::Cmake, "set(FOO bar)  # [impl->REQ-A-001]", {"# [impl->REQ-A-001]"}},
      {Lang::Cmake, "set(FOO bar)", {}},
      {Lang::Shell, "cp \"$src\" \"$dst\"  # [impl->REQ-INSTALL-1]", {"# [impl->REQ-INSTALL-1]"}},
      {Lang::Shell,
       "# [impl->REQ-INSTALL-5] never prompt",
       {"# [impl->REQ-INSTALL-5] never prompt"}},
      {Lang::Shell, "Move-Item -Force $bin $target", {}},
      {Lang::Shell, "echo \"# quoted\"", {"# quoted\""}},  // quoting is ignored
  };
  for (const LineCase& c : cases) {
    // Passing false makes each row independent of the one before, even after the row that leaves a
    // block open.
    const CommentRegions got = comment_regions(c.input, c.lang, false);
    EXPECT_EQ(got.regions, c.regions) << lang_name(c.lang) << ": " << c.input;
    EXPECT_EQ(got.in_block, c.in_block_after) << lang_name(c.lang) << ": " << c.input;
  }
}

TEST(RegionsTest, RegionsAreViewsIntoTheLine) {
  const std::string line = "x(); // note";
  const CommentRegions got = comment_regions(line, Lang::Cpp, false);
  // Stops the test here if the count is wrong, since the next line indexes the first region.
  ASSERT_EQ(got.regions.size(), 1u);
  // Compares addresses, because comparing string views would also accept a copy with equal text.
  // "x(); " is five characters long, so the comment starts at offset 5.
  EXPECT_EQ(got.regions[0].data(), line.data() + 5);
}

// [unit->ZR-SCAN-C-001]
TEST(RegionsTest, BlockCommentCarriesAcrossLines) {
  struct Step {
    std::string_view line;
    Regions regions;
    bool in_block_after;
  };
  const Step steps[] = {
      {"/* opening", {"/* opening"}, true},
      {" continuing", {" continuing"}, true},
      {" \"not a string */ code /* again", {" \"not a string */", "/* again"}, true},
      {"", {""}, true},
      {" closing */ x = \"/*\"; // tail", {" closing */", "// tail"}, false},
      {"after", {}, false},
  };
  bool in_block = false;
  for (const Step& step : steps) {
    const CommentRegions got = comment_regions(step.line, Lang::Rust, in_block);
    EXPECT_EQ(got.regions, step.regions) << step.line;
    EXPECT_EQ(got.in_block, step.in_block_after) << step.line;
    // Without this hand-over " continuing" would be read as code and give no region.
    in_block = got.in_block;
  }
}

TEST(RegionsTest, LanguagesWithoutBlocksKeepTheBlockFlagAndIgnoreIt) {
  // The flag belongs to the C-like rule; other rules leave it untouched.
  const CommentRegions got = comment_regions("x # y", Lang::Shell, true);
  EXPECT_EQ(got.regions, Regions{"# y"});
  EXPECT_TRUE(got.in_block);
}

// [unit->ZR-SCAN-PYTHON-001]
TEST(RegionsTest, PythonDocstringAcrossLines) {
  struct Step {
    std::string_view line;
    Regions regions;
    std::optional<std::string> in_triple_after;
  };
  // Only the delimiter that opened the string closes it, so ''' is text inside """. A line that
  // starts inside the string gives a region from its first column, indentation included.
  const Step steps[] = {
      {"def f():", {}, std::nullopt},
      {"    \"\"\"Docstring", {"\"\"\"Docstring"}, TRIPLE_DQ},
      {"    [impl->REQ-A-001]", {"    [impl->REQ-A-001]"}, TRIPLE_DQ},
      {"    ''' does not close", {"    ''' does not close"}, TRIPLE_DQ},
      {"", {""}, TRIPLE_DQ},
      {"    \"\"\"", {"    \"\"\""}, std::nullopt},
      {"x = 1  # after", {"# after"}, std::nullopt},
  };
  std::optional<std::string> in_triple;
  for (const Step& step : steps) {
    const PythonRegions got = python_regions(step.line, in_triple);
    EXPECT_EQ(got.regions, step.regions) << step.line;
    EXPECT_EQ(got.in_triple, step.in_triple_after) << step.line;
    in_triple = got.in_triple;
  }
}

// [unit->ZR-SCAN-PYTHON-001]
TEST(RegionsTest, PythonSingleLineRegions) {
  struct Case {
    std::string_view input;
    Regions regions;
    std::optional<std::string> in_triple_after;
  };
  // Whichever comes first wins: a hash inside a triple-quoted string is text, and triple quotes
  // after a hash open nothing. Ordinary quotes hide nothing, so the hash in '# not a comment?'
  // starts a region. Six quotes open and close an empty string.
  const Case cases[] = {
      {"x = 1  # hello world", {"# hello world"}, std::nullopt},
      {"x = 1", {}, std::nullopt},
      {"    '''[unit->REQ-A-001]'''", {"'''[unit->REQ-A-001]'''"}, std::nullopt},
      {"a = '''x''' + \"\"\"y\"\"\" # z", {"'''x'''", "\"\"\"y\"\"\"", "# z"}, std::nullopt},
      {"s = '# not a comment?' # yes", {"# not a comment?' # yes"}, std::nullopt},
      {"# \"\"\" inside a comment", {"# \"\"\" inside a comment"}, std::nullopt},
      {"x = \"\"\"a # b", {"\"\"\"a # b"}, TRIPLE_DQ},
      {"x = '''a", {"'''a"}, TRIPLE_SQ},
      {"\"\"\"\"", {"\"\"\"\""}, TRIPLE_DQ},  // the fourth quote cannot close
      {"\"\"\"\"\"\"", {"\"\"\"\"\"\""}, std::nullopt},
      {"\"\"\"a\"\"\" '''b", {"\"\"\"a\"\"\"", "'''b"}, TRIPLE_SQ},
  };
  for (const Case& c : cases) {
    const PythonRegions got = python_regions(c.input, std::nullopt);
    EXPECT_EQ(got.regions, c.regions) << c.input;
    EXPECT_EQ(got.in_triple, c.in_triple_after) << c.input;
  }
}

TEST(RegionsTest, PythonThroughCommentRegionsKnowsOnlyTheHash) {
  // A caller that wants tags in docstrings must use python_regions, which would also return the
  // triple-quoted part here.
  const CommentRegions got = comment_regions("x = '''[impl->REQ-A]''' # c", Lang::Python, false);
  EXPECT_EQ(got.regions, Regions{"# c"});
}

TEST(RegionsTest, PythonOpenTripleCloseThenMore) {
  const PythonRegions got = python_regions("end''' x # c", TRIPLE_SQ);
  // The outer parentheses stop the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(got.regions, (Regions{"end'''", "# c"}));
  EXPECT_EQ(got.in_triple, std::nullopt);
}

}  // namespace
}  // namespace zandrel
