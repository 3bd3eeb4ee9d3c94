// Text for a terminal: the colour decision, and control characters of
// repository texts shown instead of sent.
#include "output/terminal.h"

#include <gtest/gtest.h>

#include "output/check_text.h"
#include "output/diff_render.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

TEST(TerminalTest, ColourModesParseExactly) {
  EXPECT_EQ(parse_color_mode("auto"), ColorMode::Auto);
  EXPECT_EQ(parse_color_mode("always"), ColorMode::Always);
  EXPECT_EQ(parse_color_mode("never"), ColorMode::Never);
  for (const char* bad : {"", "Auto", "yes", "color", "always "}) {
    EXPECT_EQ(parse_color_mode(bad), std::nullopt) << bad;
  }
}

TEST(TerminalTest, AutoColoursOnlyAPlainTerminal) {
  struct Case {
    ColorMode mode;
    TerminalFacts facts;
    bool colour;
  };
  const Case cases[] = {
      {ColorMode::Auto, {true, false, "xterm-256color"}, true},
      {ColorMode::Auto, {true, false, std::nullopt}, true},
      {ColorMode::Auto, {false, false, "xterm"}, false},  // a pipe or a file
      {ColorMode::Auto, {true, true, "xterm"}, false},    // NO_COLOR, any value
      {ColorMode::Auto, {true, false, "dumb"}, false},
      {ColorMode::Auto, {true, false, "dumber"}, true},
      {ColorMode::Always, {false, true, "dumb"}, true},
      {ColorMode::Never, {true, false, "xterm"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(use_colour(c.mode, c.facts), c.colour)
        << static_cast<int>(c.mode) << " terminal=" << c.facts.is_terminal
        << " no_color=" << c.facts.no_color << " term=" << c.facts.term.value_or("(unset)");
  }
}

TEST(TerminalTest, ControlCharactersAreShownAsEscapes) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", ""},
      {"plain REQ-A-001 src/a.rs:3", "plain REQ-A-001 src/a.rs:3"},
      {"\x1b[2Jgone", "\\x1b[2Jgone"},
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {std::string_view("nul\0!", 5), "nul\\x00!"},
      {"del\x7f", "del\\x7f"},
      {"\x1b]8;;https://evil\x07", "\\x1b]8;;https://evil\\x07"},  // a hyperlink escape
      // C1 controls: the 8-bit CSI and the other U+0080..U+009F.
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      // Printable non-ASCII text is left alone.
      {"\xc2\xa0\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
      {"back\\slash \\x1b", "back\\slash \\x1b"},
      // Bytes that are not UTF-8, one escape each.
      {"\xff", "\\xff"},
      {"a\xe2\x82", "a\\xe2\\x82"},                  // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\x9b", "\\x9b"},                             // a raw C1 byte
  };
  for (const Case& c : cases) EXPECT_EQ(show_controls(c.text), c.shown) << c.text;
}

// Every repository text in the listing is shown, the listing's own line
// structure is kept, and nothing reaches the terminal raw.
TEST(TerminalTest, ReportListingCarriesNoControlCharacters) {
  Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl", "qc"})}, {"qc"},
                             {Signoff{"REQ-A-001", "qc", "https://qa/\x1b[8m"}});
  m.requirements[0].title = "Alpha\x1b[2J\ninjected";
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "docs/\x1b]0;title\x07.md", 1),
               hit("impl", "REQ-Z-999", "src/\r\xc2\x9bz.rs", 4)};
  scan.scan_errors = {ScanError{"locked\x7f.rs", "Permission denied (os error 13)"}};
  const TraceReport report = build_trace(m, scan);
  const TraceReport shown = report_for_terminal(report);
  EXPECT_EQ(render_check_text(shown),
            "REQ-A-001 \u2014 Alpha\\x1b[2J\\x0ainjected\n"
            "  required stages: [doc, impl, qc]\n"
            "  [OK] doc\n"
            "        docs/\\x1b]0;title\\x07.md:1\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  [OK] qc\n"
            "        https://qa/\\x1b[8m\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "\n"
            "other findings:\n"
            "  [must] scan_error locked\\x7f.rs \u2014 Permission denied (os error 13)\n"
            "  [must] undeclared_id REQ-Z-999 src/\\x0d\\u009bz.rs:4 \u2014 Tag references an "
            "ID not declared in the manifest\n"
            "\n"
            "1 requirement(s), 0 complete, 1 incomplete, 3 finding(s)\n");
  // The report itself is left as it was, for the files and pipes.
  EXPECT_EQ(report.requirements[0].title, "Alpha\x1b[2J\ninjected");
  EXPECT_EQ(report.findings.size(), shown.findings.size());
}

TEST(TerminalTest, ChangeSetListingCarriesNoControlCharacters) {
  ChangeSet set;
  set.touched = {{"src/\x1b[1ma.rs", {2, 3}}};
  set.touched_tags = {TouchedTag{"REQ-A-001", "unit", "src/\x1b[1ma.rs", 3}};
  set.requirement_changes =
      RequirementChanges{{"REQ-C-001"}, {}, {Retitle{"REQ-A-001", "Old\r", "New\x1b[0m"}}};
  EXPECT_EQ(render_diff_text(change_set_for_terminal(set)),
            "touched lines:\n"
            "  src/\\x1b[1ma.rs: 2-3\n"
            "touched evidence:\n"
            "  [unit->REQ-A-001] src/\\x1b[1ma.rs:3\n"
            "requirement changes:\n"
            "  added REQ-C-001\n"
            "  retitled REQ-A-001: \"Old\\x0d\" -> \"New\\x1b[0m\"\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");
}

TEST(TerminalTest, LostEvidencePathsAreShownSafely) {
  ChangeSet set;
  set.removed_tags = {{"REQ-A-001", "impl", "src/\x1b[2Jgone.c", 4}};
  EXPECT_EQ(render_diff_text(change_set_for_terminal(set)),
            "touched lines: none\n"
            "touched evidence: none\n"
            "lost evidence:\n"
            "  [impl->REQ-A-001] src/\\x1b[2Jgone.c:4\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
}

TEST(TerminalTest, FindingTextsAreShownFieldByField) {
  Finding f;
  f.code = "requirement_quality";
  f.requirement_id = "REQ-A-001";
  f.criterion = "length";
  f.message = "title is 'a\x1b[5mb'";
  f.suggested_revision = "x\ny";
  const std::vector<Finding> shown = findings_for_terminal({f});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "title is 'a\\x1b[5mb'");
  EXPECT_EQ(shown[0].suggested_revision, "x\\x0ay");
  EXPECT_EQ(shown[0].requirement_id, "REQ-A-001");
  EXPECT_EQ(shown[0].criterion, "length");
}

}  // namespace
}  // namespace zandrel
