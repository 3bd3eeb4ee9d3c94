// The whole `check` listing and its colouring.
#include "output/check_text.h"

#include <gtest/gtest.h>

#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// [unit->ZR-FORMAT-TEXT-001]
TEST(CheckTextTest, BlocksThenOtherFindingsThenSummary) {
  // B is declared before A, yet A's block is expected first: the listing goes by ID, not by
  // manifest order.
  Manifest m = manifest_with(
      {requirement("REQ-B-001", {"impl"}, Priority::Should), requirement("REQ-A-001", {"doc"})});
  // Index 1 is REQ-A-001. B keeps no title, so its heading is the bare ID without a dash.
  m.requirements[1].title = "Alpha";
  ScanResult scan;
  // REQ-Z-999 has no requirement block to sit in, so its finding goes under "other findings",
  // while B's missing impl is printed inside B's block. Both count towards the total of 2.
  scan.hits = {hit("doc", "REQ-A-001", "a.md", 1), hit("impl", "REQ-Z-999", "z.rs", 4)};
  const TraceReport report = build_trace(m, scan);
  EXPECT_EQ(render_check_text(report),
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [doc]\n"
            "  [OK] doc\n"
            "        a.md:1\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "REQ-B-001\n"
            "  required stages: [impl]\n"
            "  [--] doc (not required)\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [should] missing_stage REQ-B-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "\n"
            "other findings:\n"
            "  [must] undeclared_id REQ-Z-999 z.rs:4 \u2014 Tag references an ID not declared "
            "in the manifest\n"
            "\n"
            "2 requirement(s), 1 complete, 1 incomplete, 2 finding(s)\n");
}

TEST(CheckTextTest, EmptyManifestIsTheSummaryAlone) {
  EXPECT_EQ(render_check_text(build_trace(manifest_with({}), ScanResult{})),
            "0 requirement(s), 0 complete, 0 incomplete, 0 finding(s)\n");
}

TEST(CheckTextTest, ColourPaintsOnlyMarkersThatOpenAnIndentedLine) {
  struct Case {
    const char* plain;
    const char* painted;
  };
  // Green is 32, red 31 and yellow 33, which should and could share. The reset follows the closing
  // bracket directly, so the rest of the line keeps its normal colour.
  const Case cases[] = {
      {"  [OK] doc\n", "  \x1b[32m[OK]\x1b[0m doc\n"},
      {"  [--] impl\n", "  \x1b[31m[--]\x1b[0m impl\n"},
      {"    [must] x\n", "    \x1b[31m[must]\x1b[0m x\n"},
      {"    [should] x\n", "    \x1b[33m[should]\x1b[0m x\n"},
      {"  [could] x", "  \x1b[33m[could]\x1b[0m x"},  // no final line feed
      // Not at the start of an indented line: left alone.
      {"[OK] doc\n", "[OK] doc\n"},
      {"  doc [OK]\n", "  doc [OK]\n"},
      {"REQ-A-001 \u2014 [must]\n", "REQ-A-001 \u2014 [must]\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(colourise_listing(c.plain), c.painted) << c.plain;
}

}  // namespace
}  // namespace zandrel

namespace zandrel {
namespace {

// The marker [--] stands both for a missing required stage and for one that is not required. The
// colouring sees the rendered text alone, so the words at the end of the line are what separates
// the two.
TEST(CheckTextTest, StagesNobodyRequiresAreDimmedNotRed) {
  struct Case {
    const char* plain;
    const char* painted;
  };
  // The suffix must close the line: with " x" after it the marker is red again. Dimming runs from
  // the marker to the closing parenthesis, and the reset comes before the line feed.
  const Case cases[] = {
      {"  [--] unit (not required)\n", "  \x1b[2m[--] unit (not required)\x1b[0m\n"},
      {"  [--] qc (not required)", "  \x1b[2m[--] qc (not required)\x1b[0m"},  // no line feed
      // Complete though not required: still green.
      {"  [OK] unit (not required)\n", "  \x1b[32m[OK]\x1b[0m unit (not required)\n"},
      // A real gap stays red, whatever follows the stage name.
      {"  [--] impl\n", "  \x1b[31m[--]\x1b[0m impl\n"},
      {"  [--] impl (not required) x\n", "  \x1b[31m[--]\x1b[0m impl (not required) x\n"},
      {"[--] unit (not required)\n", "[--] unit (not required)\n"},  // not indented
  };
  for (const Case& c : cases) EXPECT_EQ(colourise_listing(c.plain), c.painted) << c.plain;
}

TEST(CheckTextTest, BaselineSummaryCountsTheNewFindings) {
  // One flag per finding, true for a new one: false, true, true gives 2 of 3. An empty list still
  // prints its line, as 0 of 0.
  EXPECT_EQ(baseline_summary({}), "0 of 0 finding(s) new since the baseline\n");
  EXPECT_EQ(baseline_summary({false, true, true}), "2 of 3 finding(s) new since the baseline\n");
  EXPECT_EQ(baseline_summary({false}), "0 of 1 finding(s) new since the baseline\n");
}

}  // namespace
}  // namespace zandrel
