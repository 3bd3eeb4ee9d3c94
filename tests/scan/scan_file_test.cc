#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "scan/reference_scan.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

const Lang ALL_LANGS[] = {Lang::Rust,  Lang::Cpp,  Lang::JsTs,  Lang::Python, Lang::Markdown,
                          Lang::Cmake, Lang::Yaml, Lang::Shell, Lang::Tla};

TagHit hit(std::string_view stage, std::string_view id, uint64_t line) {
  return TagHit{std::string(stage), std::string(id), "f", line};
}

TagParseError parse_error(uint64_t line) { return TagParseError{"f", line}; }

TEST(ScanFileTest, HitsAndParseErrorsWithTheirLines) {
  struct Case {
    Lang lang;
    std::string_view input;
    std::vector<TagHit> hits;
    std::vector<TagParseError> errors;
  };
  const Case cases[] = {
      // Several tags on a line, left to right; the same one twice counts once.
      {Lang::Rust,
       "// [impl->REQ-B] [doc->REQ-A] [impl->REQ-B]",
       {hit("impl", "REQ-B", 1), hit("doc", "REQ-A", 1)},
       {}},
      // Two ids under one stage are two tags: the second is no repeat of the first.
      {Lang::Rust,
       "// [impl->REQ-A-001] [impl->REQ-B-001]",
       {hit("impl", "REQ-A-001", 1), hit("impl", "REQ-B-001", 1)},
       {}},
      // The same tag on different lines gives one hit per line.
      {Lang::Markdown,
       "x\ny\n[impl->REQ-A-001]\n\n\n\n[impl->REQ-A-001]\n",
       {hit("impl", "REQ-A-001", 3), hit("impl", "REQ-A-001", 7)},
       {}},
      // One valid and two malformed tokens: a hit and a single parse error.
      {Lang::Shell,
       "# [bad -> tag] [impl->REQ-A] [smoke->REQ-A]",
       {hit("impl", "REQ-A", 1)},
       {parse_error(1)}},
      // A block comment from line 1 to line 3; a tag in a string on line 5 is code.
      {Lang::Cpp,
       "/* start\n[impl->REQ-A]\nend */\n\nconst char* s = \"[unit->REQ-A]\";\n",
       {hit("impl", "REQ-A", 2)},
       {}},
      // A docstring from line 2 to line 4 with a tag on line 3.
      {Lang::Python,
       "def f():\n    \"\"\"Doc\n    [unit->REQ-A]\n    \"\"\"\nx = '[doc->REQ-A]'\n",
       {hit("unit", "REQ-A", 3)},
       {}},
      // "\r\n" line ends give the same lines; a lone "\r" is not a line end.
      {Lang::Markdown,
       "a\r\n[doc->REQ-A]\r\nb\r[doc->REQ-B]\r\n",
       {hit("doc", "REQ-A", 2), hit("doc", "REQ-B", 3)},
       {}},
      {Lang::Yaml, "k: v # [impl->REQ-A]\r", {hit("impl", "REQ-A", 1)}, {}},
      // The text after the last line end is a line of its own.
      {Lang::Tla, "\n\n\\* [int->REQ-T]", {hit("int", "REQ-T", 3)}, {}},
      // Tags outside comment regions produce nothing at all, valid or not.
      {Lang::Cmake, "set(X \"[impl->REQ-A]\") [bad -> tag]\n", {}, {}},
      {Lang::JsTs, "const t = '[impl->REQ-A]'; // [unit->REQ-A]", {hit("unit", "REQ-A", 1)}, {}},
      // A tag split over two lines is no tag.
      {Lang::Markdown, "[impl->\nREQ-A]", {}, {}},
      // Only the first malformed token of a line is reported, once per line.
      {Lang::Markdown, "[a->b]\n[c->d] [e->f]", {}, {parse_error(1), parse_error(2)}},
      // Binary content that is valid UTF-8 is just text.
      {Lang::Markdown, std::string_view("\0[doc->REQ-A]\0\n", 15), {hit("doc", "REQ-A", 1)}, {}},
      {Lang::Markdown, "", {}, {}},
  };
  const StageSet stages = builtin_stage_set();
  for (const Case& c : cases) {
    const ScanResult got = scan_file(c.input, c.lang, "f", stages);
    EXPECT_EQ(got.hits, c.hits) << lang_name(c.lang) << ": " << c.input;
    EXPECT_EQ(got.parse_errors, c.errors) << lang_name(c.lang) << ": " << c.input;
    EXPECT_TRUE(got.scan_errors.empty());
  }
}

TEST(ScanFileTest, RecordsOwnTheirTextsAndCarryThePath) {
  std::string text = "// [impl->REQ-A]\n";
  std::string path = "src/a.rs";
  const ScanResult got = scan_file(text, Lang::Rust, path, builtin_stage_set());
  text.assign(text.size(), 'x');
  path.assign(path.size(), 'x');
  ASSERT_EQ(got.hits.size(), 1u);
  EXPECT_EQ(got.hits[0], (TagHit{"impl", "REQ-A", "src/a.rs", 1}));
}

TEST(ScanFileTest, CustomStagesComeFromTheStageSetPassedIn) {
  StageSet stages = builtin_stage_set();
  stages.insert("qc");
  const ScanResult got = scan_file("# [qc->REQ-A] [QC->REQ-A]", Lang::Python, "f", stages);
  EXPECT_EQ(got.hits, std::vector<TagHit>{hit("qc", "REQ-A", 1)});
  EXPECT_EQ(got.parse_errors, std::vector<TagParseError>{});  // "QC" is not tag-shaped
}

// ---------------------------------------------------------------------------
// Regression: repeats on a line with many tags. Past a few tags per line the
// repeat check looks tags up instead of comparing each with all before it
// (which took 25 s for 100,000 tags on one line); the result must be the
// same either way: the first of each tag, in order, on every line.
TEST(ScanFileTest, RepeatsOnLinesWithManyTagsCountOnce) {
  const auto tag = [](int i) { return "[impl->REQ-T-" + std::to_string(i) + "]"; };
  std::string many;  // 40 distinct tags, each given twice, the repeats late
  for (int i = 0; i < 40; ++i) many += tag(i);
  for (int i = 39; i >= 0; --i) many += tag(i) + "[doc->REQ-T-" + std::to_string(i) + "]";
  std::string interleaved;  // a repeat right after its first, past the few
  for (int i = 0; i < 20; ++i) interleaved += tag(i) + tag(i);

  std::vector<TagHit> many_hits;
  for (int i = 0; i < 40; ++i) many_hits.push_back(hit("impl", "REQ-T-" + std::to_string(i), 1));
  for (int i = 39; i >= 0; --i) many_hits.push_back(hit("doc", "REQ-T-" + std::to_string(i), 1));
  std::vector<TagHit> interleaved_hits;
  for (int i = 0; i < 20; ++i) {
    interleaved_hits.push_back(hit("impl", "REQ-T-" + std::to_string(i), 2));
  }
  std::vector<TagHit> both = many_hits;
  both.insert(both.end(), interleaved_hits.begin(), interleaved_hits.end());

  const StageSet stages = builtin_stage_set();
  EXPECT_EQ(scan_file(many, Lang::Markdown, "f", stages).hits, many_hits);
  EXPECT_EQ(scan_file(many + "\n" + interleaved, Lang::Markdown, "f", stages).hits, both);
  // Each line is checked against its own tags only: the same tags on two
  // lines give hits on both.
  std::vector<TagHit> twice = many_hits;
  for (TagHit h : many_hits) {
    h.line = 2;
    twice.push_back(h);
  }
  EXPECT_EQ(scan_file(many + "\n" + many, Lang::Markdown, "f", stages).hits, twice);
}

// ---------------------------------------------------------------------------
// Regression: the skip-ahead path. Each text below sets comment state on
// lines that hold no tag, and that state decides what a later tag line
// yields; carrying it wrongly over the skipped lines (an escape swallowing a
// line end, a string running on past its line, a "/*/" taken as closed,
// triple quotes inside a "#" comment) changes the result.
TEST(ScanFileTest, SkippingLinesAgreesWithTheLineByLineScan) {
  const std::string_view inputs[] = {
      "/* open\n p->q\n [impl->REQ-A] */ [unit->REQ-A]\n",
      "x = \"/*\"; // [doc->REQ-A]\n[impl->REQ-A] // [unit->REQ-A]\n",
      // An escape never swallows the line end, and strings end with their line.
      "s = \"a\\\nx /* open\n[doc->REQ-A] */\n",
      "s = \"a\\\r\nx /* open\r\n[doc->REQ-A] */\r\n",
      "s = \"unterminated\nx /* open\n[doc->REQ-A] */\n",
      "// /* not a block\n// [doc->REQ-A]\n",
      "/*/ still open\n[doc->REQ-A] */ // [impl->REQ-A]\n",
      "/* a */ /* b\n x */ // [doc->REQ-A]\n",
      "a->b[i];\n/*\n*/ x[p->n] // [int->REQ-C]\n",
      "\"\"\"\nq = '''\n[doc->REQ-A]\n\"\"\" # [impl->REQ-A]\n'''[unit->REQ-A]'''\n",
      "# \"\"\" in a comment\n# [doc->REQ-A]\n",
      "x = '''a\nb'''; y = \"\"\"\n[doc->REQ-A]\n\"\"\"\n",
      "\"\"\"\"\n[doc->REQ-A]\n\"\"\" # [impl->REQ-A]\n",
      "\"\"\"\"\"\"\n# [doc->REQ-A]\n",
      "''\n'''\n[doc->REQ-A] ''' # [impl->REQ-B]\n",
      "x\\* [doc->REQ-A]\n(* [impl->REQ-A] *)\n# [unit->REQ-A]\n",
      "[[impl->REQ-A]\n] [doc->REQ-A]\n",
      "[impl->REQ-A\n[doc->REQ-A]]\n",
      "no arrow here [at all]\n",
      "- > [doc - > REQ-A]\n->\n",
  };
  const StageSet stages = builtin_stage_set();
  for (std::string_view input : inputs) {
    for (Lang lang : ALL_LANGS) {
      const ScanResult want = reference_scan(input, lang, "f", stages);
      const ScanResult got = scan_file(input, lang, "f", stages);
      EXPECT_EQ(got.hits, want.hits) << lang_name(lang) << ": " << input;
      EXPECT_EQ(got.parse_errors, want.parse_errors) << lang_name(lang) << ": " << input;
    }
  }
}

// The search for tag-shaped pairs goes from arrow to arrow: arrows outside
// any pair, between pairs, before an unclosed "[" or on earlier lines must
// neither hide nor invent a pair. A Markdown line is one whole region, so its
// hits show the pairs found; every rule must agree with the line-by-line scan.
TEST(ScanFileTest, ArrowsOutsidePairsNeitherHideNorInventOne) {
  struct Case {
    std::string input;
    std::vector<TagHit> markdown_hits;
  };
  const std::string many_arrows = [] {
    std::string text;
    for (int k = 0; k < 200; ++k) text += "a->b [c] ";
    return text + "[impl->REQ-A]\n";
  }();
  const Case cases[] = {
      {"a->b [impl->REQ-A]\n", {hit("impl", "REQ-A", 1)}},
      {"[x]->[impl->REQ-A]\n", {hit("impl", "REQ-A", 1)}},
      {"p->q\n[impl->REQ-A]\n", {hit("impl", "REQ-A", 2)}},
      {"[a [impl->REQ-A]\n", {hit("impl", "REQ-A", 1)}},
      {"[impl->REQ-A] [doc->REQ-B]\n", {hit("impl", "REQ-A", 1), hit("doc", "REQ-B", 1)}},
      {"->->[impl->REQ-A]", {hit("impl", "REQ-A", 1)}},
      {"[a]\n->]\n[impl->REQ-A]\n", {hit("impl", "REQ-A", 3)}},
      {"[impl->REQ-A\n] ->] [->\n", {}},
      {"[a->b [c] d->e]\n", {}},
      {"-\n>[doc->REQ-B]", {hit("doc", "REQ-B", 2)}},
      {many_arrows, {hit("impl", "REQ-A", 1)}},
  };
  const StageSet stages = builtin_stage_set();
  for (const Case& c : cases) {
    EXPECT_EQ(scan_file(c.input, Lang::Markdown, "f", stages).hits, c.markdown_hits) << c.input;
    for (Lang lang : ALL_LANGS) {
      const ScanResult want = reference_scan(c.input, lang, "f", stages);
      const ScanResult got = scan_file(c.input, lang, "f", stages);
      EXPECT_EQ(got.hits, want.hits) << lang_name(lang) << ": " << c.input;
      EXPECT_EQ(got.parse_errors, want.parse_errors) << lang_name(lang) << ": " << c.input;
    }
  }
}

// Random texts stitched from the pieces that drive the comment rules.
TEST(ScanFileTest, SkippingLinesAgreesWithTheLineByLineScanOnRandomTexts) {
  const std::string_view pieces[] = {
      "\n",
      "\r\n",
      "\r",
      "/*",
      "*/",
      "//",
      "/",
      "*",
      "\"",
      "\"\"\"",
      "'''",
      "'",
      "\\",
      "#",
      "\\*",
      "(*",
      "[",
      "]",
      "->",
      "-",
      "[impl->REQ-A]",
      "[doc->REQ-B]",
      "[impl->REQ-B]",  // shares its stage with the first tag, its id with the second
      "[x -> y]",
      "[bad->]",
      " ",
      "code",
      "p->q",
      "a[i]",
      "\t",
  };
  std::mt19937 random(20240521);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  const StageSet stages = builtin_stage_set();
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    for (int k = length(random); k > 0; --k) input += pieces[pick(random)];
    for (Lang lang : ALL_LANGS) {
      const ScanResult want = reference_scan(input, lang, "f", stages);
      const ScanResult got = scan_file(input, lang, "f", stages);
      ASSERT_EQ(got.hits, want.hits) << lang_name(lang) << ": " << testing::PrintToString(input);
      ASSERT_EQ(got.parse_errors, want.parse_errors)
          << lang_name(lang) << ": " << testing::PrintToString(input);
    }
  }
}

}  // namespace
}  // namespace zandrel
