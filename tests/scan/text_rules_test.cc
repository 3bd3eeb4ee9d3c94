// How one file's text is read beyond its comment rule: which malformed tags
// are errors (tag_errors), the zandrel:ignore marker, and Markdown read
// without its code (markdown_code).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "zandrel/scan.h"

namespace zandrel {
namespace {

TagHit hit(std::string_view stage, std::string_view id, uint64_t line) {
  return TagHit{std::string(stage), std::string(id), "f", line};
}

TagParseError parse_error(uint64_t line) { return TagParseError{"f", line}; }

const std::vector<std::string> REQ = {"REQ-"};
const std::vector<std::string> SWR_SYS = {"SWR-", "SYS."};

TEST(TagErrorsTest, PrefixedReportsOnlyTokensNamingAnIdPrefix) {
  struct Case {
    const std::vector<std::string>& prefixes;
    std::string_view input;  // a Rust file
    std::vector<TagHit> hits;
    std::vector<TagParseError> all_errors;
    std::vector<TagParseError> prefixed_errors;
  };
  const Case cases[] = {
      // Arrows in ordinary comments.
      {REQ, "/* [i->o] unused */", {}, {parse_error(1)}, {}},
      {REQ, "// maps [domain -> range]", {}, {parse_error(1)}, {}},
      // The id part is read after the arrow and any white space.
      {REQ, "// [impl -> REQ-A-1]", {}, {parse_error(1)}, {parse_error(1)}},
      {REQ, "// [imp->REQ-A-1]", {}, {parse_error(1)}, {parse_error(1)}},  // unknown stage
      {REQ, "// [impl->REQ-a]", {}, {parse_error(1)}, {parse_error(1)}},   // bad id after it
      {REQ, "// [impl->REQ-]", {}, {parse_error(1)}, {parse_error(1)}},
      // Prefixes compare case-sensitively, and must start the id part.
      {REQ, "// [impl->req-a-1]", {}, {parse_error(1)}, {}},
      {REQ, "// [impl->X-REQ-A]", {}, {parse_error(1)}, {}},
      {REQ, "// [impl->]", {}, {parse_error(1)}, {}},
      // A token passed over does not use up the line's one error.
      {REQ, "// [i->o] [impl->REQ-] [a->b]", {}, {parse_error(1)}, {parse_error(1)}},
      {REQ,
       "// [i->o] [impl->REQ-A-1]\n// [x->y]\n// [unit->REQ-B ]",
       {hit("impl", "REQ-A-1", 1)},
       {parse_error(1), parse_error(2), parse_error(3)},
       {parse_error(3)}},
      // The manifest's own prefixes, not "REQ-".
      {SWR_SYS, "// [impl->REQ-A-1]", {}, {parse_error(1)}, {}},
      {SWR_SYS, "// [impl->SYS.a]", {}, {parse_error(1)}, {parse_error(1)}},
      {SWR_SYS,
       "// [impl->SWR-1] [doc->SWR-1 x]",
       {hit("impl", "SWR-1", 1)},
       {parse_error(1)},
       {parse_error(1)}},
  };
  const StageSet stages = builtin_stage_set();
  for (const Case& c : cases) {
    for (TagErrors mode : {TagErrors::All, TagErrors::Prefixed}) {
      const TextRules rules{.id_prefixes = c.prefixes, .tag_errors = mode};
      const ScanResult got = scan_file(c.input, Lang::Rust, "f", stages, rules);
      EXPECT_EQ(got.hits, c.hits) << c.input;
      EXPECT_EQ(got.parse_errors, mode == TagErrors::All ? c.all_errors : c.prefixed_errors)
          << c.input << (mode == TagErrors::All ? " (all)" : " (prefixed)");
    }
  }
}

TEST(IgnoreMarkerTest, SilencesEveryTagShapedTokenOfItsLine) {
  struct Case {
    Lang lang;
    std::string_view input;
    std::vector<TagHit> hits;
    std::vector<TagParseError> errors;
  };
  const Case cases[] = {
      {Lang::Rust, "// [impl->REQ-A] zandrel:ignore", {}, {}},
      {Lang::Rust, "/* [i->o] */ // zandrel:ignore", {}, {}},
      // The marker in another comment of the same line counts.
      {Lang::Cpp, "x(); /* [bad -> tag] [impl->REQ-A] */ y(); // zandrel:ignore", {}, {}},
      {Lang::Shell, "run # [impl->REQ-A] [x -> y] zandrel:ignore", {}, {}},
      {Lang::Markdown, "zandrel:ignore: [doc->REQ-A] shows a tag", {}, {}},
      {Lang::Python, "    \"\"\"[unit->REQ-A] zandrel:ignore\"\"\"", {}, {}},
      // In code it is no marker.
      {Lang::Rust, "s = \"zandrel:ignore\"; // [impl->REQ-A]", {hit("impl", "REQ-A", 1)}, {}},
      // Only its own line.
      {Lang::Rust,
       "// zandrel:ignore\n// [impl->REQ-A] [x -> y]\n/* zandrel:ignore\n[unit->REQ-A] */",
       {hit("impl", "REQ-A", 2), hit("unit", "REQ-A", 4)},
       {parse_error(2)}},
      {Lang::Rust, "// zandrel: ignore [impl->REQ-A]", {hit("impl", "REQ-A", 1)}, {}},
  };
  const StageSet stages = builtin_stage_set();
  for (const Case& c : cases) {
    const ScanResult got = scan_file(c.input, c.lang, "f", stages);
    EXPECT_EQ(got.hits, c.hits) << c.input;
    EXPECT_EQ(got.parse_errors, c.errors) << c.input;
  }
}

TEST(MarkdownCodeTest, SkipLeavesOutFencedBlocksAndCodeSpans) {
  struct Case {
    std::string_view input;
    std::vector<TagHit> hits;
    std::vector<TagParseError> errors = {};
  };
  const Case cases[] = {
      // Fenced blocks, fence lines included.
      {"```\n[doc->REQ-A]\n```\n[doc->REQ-B]", {hit("doc", "REQ-B", 4)}},
      {"text\n```toml\n[doc->REQ-A]\n```\n[doc->REQ-B]", {hit("doc", "REQ-B", 5)}},
      {"```[doc->REQ-A]\n```", {}},
      // The closing fence: same character, at least as long, nothing after it.
      {"~~~~\n```\n[doc->REQ-A]\n~~~\n[doc->REQ-B]\n~~~~~  \n[doc->REQ-C]",
       {hit("doc", "REQ-C", 7)}},
      {"```\n[doc->REQ-A]\n``` x\n[doc->REQ-B]\n```\n[doc->REQ-C]", {hit("doc", "REQ-C", 6)}},
      // An unclosed block runs to the end of the file.
      {"```\n[doc->REQ-A]\n\n[doc->REQ-B]", {}},
      // Up to three spaces before a fence; four make no fence.
      {"   ```\n[doc->REQ-A]\n   ```\n[doc->REQ-B]", {hit("doc", "REQ-B", 4)}},
      {"    ```\n[doc->REQ-A]", {hit("doc", "REQ-A", 2)}},
      // Two backticks make no fence, nor does a backtick in a backtick
      // fence's info string; a tilde fence's info may hold one.
      {"``\n[doc->REQ-A]", {hit("doc", "REQ-A", 2)}},
      {"``` a`b\n[doc->REQ-A]", {hit("doc", "REQ-A", 2)}},
      {"~~~ a`b\n[doc->REQ-A]\n~~~", {}},
      // "\r\n" line ends.
      {"```\r\n[doc->REQ-A]\r\n```\r\n[doc->REQ-B]\r\n", {hit("doc", "REQ-B", 4)}},
      // Code spans: backtick runs of equal length.
      {"Write `[doc->REQ-A]` as in [doc->REQ-B]", {hit("doc", "REQ-B", 1)}},
      {"``a ` [doc->REQ-A]`` [doc->REQ-B] `x`", {hit("doc", "REQ-B", 1)}},
      {"`[doc->REQ-A]``", {hit("doc", "REQ-A", 1)}},  // no partner: text
      {"`[doc->REQ-A]", {hit("doc", "REQ-A", 1)}},
      {"`a` [doc->REQ-A] `b` [doc->REQ-B] `c`", {hit("doc", "REQ-A", 1), hit("doc", "REQ-B", 1)}},
      // A span may cross line ends within a paragraph, not a blank line.
      {"a `x\n[doc->REQ-A]\ny` [doc->REQ-B]", {hit("doc", "REQ-B", 3)}},
      {"a `x\n\n[doc->REQ-A] `", {hit("doc", "REQ-A", 3)}},
      {"`a\n# [doc->REQ-A] `", {hit("doc", "REQ-A", 2)}},  // a heading is its own paragraph
      // A backslash escapes the first backtick of a run outside code.
      {"\\`[doc->REQ-A]`", {hit("doc", "REQ-A", 1)}},
      {"\\``[doc->REQ-A]`", {}},
      {"\\\\`[doc->REQ-A]`", {}},  // the backslash is the one escaped
      // Malformed tags in code are no errors either.
      {"`[bad -> tag]`\n```\n[x -> y]\n```\n[bad -> tag]", {}, {parse_error(5)}},
  };
  const StageSet stages = builtin_stage_set();
  const TextRules skip{.markdown_code = MarkdownCode::Skip};
  for (const Case& c : cases) {
    const ScanResult got = scan_file(c.input, Lang::Markdown, "f", stages, skip);
    EXPECT_EQ(got.hits, c.hits) << c.input;
    EXPECT_EQ(got.parse_errors, c.errors) << c.input;
  }
}

TEST(MarkdownCodeTest, SkipTouchesMarkdownAloneAndReadReadsEverything) {
  const StageSet stages = builtin_stage_set();
  const TextRules skip{.markdown_code = MarkdownCode::Skip};
  // Other languages have no code spans or fences.
  EXPECT_EQ(
      scan_file("// `[impl->REQ-A]`\n// ```\n// [impl->REQ-B]", Lang::Rust, "f", stages, skip).hits,
      (std::vector<TagHit>{hit("impl", "REQ-A", 1), hit("impl", "REQ-B", 3)}));
  // "read", the default, reads the code too.
  EXPECT_EQ(
      scan_file("```\n[doc->REQ-A]\n```\n`[doc->REQ-B]`", Lang::Markdown, "f", stages, TextRules{})
          .hits,
      (std::vector<TagHit>{hit("doc", "REQ-A", 2), hit("doc", "REQ-B", 4)}));
}

}  // namespace
}  // namespace zandrel
