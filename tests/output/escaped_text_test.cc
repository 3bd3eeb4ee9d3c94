// The listings' copies of a report, its findings and a change set: every
// repository text escaped by stream_text, the listing's own structure kept.
#include "output/escaped_text.h"

#include <gtest/gtest.h>

#include <functional>

#include "output/check_text.h"
#include "output/diff_render.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// Every repository text in the listing is shown, the listing's own line
// structure is kept, and nothing reaches the stream raw.
TEST(EscapedTextTest, ReportListingCarriesNoControlCharacters) {
  // The stage qc is added beside doc, impl, unit and int, and the signoff is its evidence. Its URL
  // is printed under [OK] qc, so it needs escaping like a path.
  Manifest m = manifest_with({requirement("REQ-A-001", {"doc", "impl", "qc"})}, {"qc"},
                             {Signoff{"REQ-A-001", "qc", "https://qa/\x1b[8m"}});
  // Unescaped, the line feed would let the title start a listing line of its own; shown as \x0a it
  // stays within the heading.
  m.requirements[0].title = "Alpha\x1b[2J\ninjected";
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "docs/\x1b]0;title\x07.md", 1),
               hit("impl", "REQ-Z-999", "src/\r\xc2\x9bz.rs", 4)};
  // DEL (7f) lies above the printable ASCII range, so a test for bytes below 20 hex alone would
  // miss it. The finding has no line, so the path is printed without a number.
  scan.scan_errors = {ScanError{"locked\x7f.rs", "Permission denied (os error 13)"}};
  const TraceReport report = build_trace(m, scan);
  const TraceReport shown = escaped_report(report);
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
  // The report itself is left as it was, for the data formats.
  EXPECT_EQ(report.requirements[0].title, "Alpha\x1b[2J\ninjected");
  // Escaping changes texts, not the number of findings.
  EXPECT_EQ(report.findings.size(), shown.findings.size());
}

// Only a report with something to escape is copied; one text is enough.
TEST(EscapedTextTest, NeedsEscapingLooksAtEveryText) {
  // Builds a fresh manifest and scan, lets the change alter them, then traces. The unchanged
  // report must give false first; otherwise a true from the changed ones would prove nothing.
  const auto report_with = [](const std::function<void(Manifest&, ScanResult&)>& change) {
    Manifest m = manifest_with({requirement("REQ-A-001", {"doc"})}, {"qc"},
                               {Signoff{"REQ-A-001", "qc", "https://qa.example/1"}});
    // The accented letter is outside ASCII but printable, and must not trigger escaping by itself.
    m.requirements[0].title = "Alpha title \u00e9";
    ScanResult scan;
    scan.hits = {hit("doc", "REQ-A-001", "docs/a.md", 1)};
    change(m, scan);
    return build_trace(m, scan);
  };
  EXPECT_FALSE(needs_escaping(report_with([](Manifest&, ScanResult&) {})));
  // The texts altered are a title, a type, a signoff URL, a hit path and a scan error's reason.
  // U+202E reverses text direction, and "::error::x" is wholly printable but has the form of a
  // workflow command, so looking for control characters alone is not enough.
  const std::function<void(Manifest&, ScanResult&)> changes[] = {
      [](Manifest& m, ScanResult&) { m.requirements[0].title = "a\u202eb"; },
      [](Manifest& m, ScanResult&) { m.requirements[0].req_type = "FR\n"; },
      [](Manifest& m, ScanResult&) { m.signoffs[0].url = "::error::x"; },
      [](Manifest&, ScanResult& scan) { scan.hits[0].path = "docs/\x1b.md"; },
      [](Manifest&, ScanResult& scan) {
        scan.scan_errors = {ScanError{"a.rs", "bad\x07"}};
      },
  };
  // The index names the failing case: 2 is the signoff URL.
  for (size_t i = 0; i < std::size(changes); ++i) {
    EXPECT_TRUE(needs_escaping(report_with(changes[i]))) << i;
  }
  ChangeSet set;
  set.touched = {{"src/a.rs", {1}}};
  EXPECT_FALSE(needs_escaping(set));
  // U+2028 is the Unicode line separator; the path is the sole change between the two answers.
  set.touched = {{"src/\u2028a.rs", {1}}};
  EXPECT_TRUE(needs_escaping(set));
  Finding f;
  f.message = "fine";
  EXPECT_FALSE(needs_escaping(std::vector<Finding>{f}));
  // The message stays "fine", so the optional suggested revision must flip the answer alone.
  f.suggested_revision = "##[error]x";
  EXPECT_TRUE(needs_escaping(std::vector<Finding>{f}));
}

TEST(EscapedTextTest, ChangeSetListingCarriesNoControlCharacters) {
  ChangeSet set;
  set.touched = {{"src/\x1b[1ma.rs", {2, 3}}};
  set.touched_tags = {TouchedTag{"REQ-A-001", "unit", "src/\x1b[1ma.rs", 3}};
  // The titles are escaped, but the quotes around them belong to the listing and stay. The empty
  // removed list prints no line.
  set.requirement_changes =
      RequirementChanges{{"REQ-C-001"}, {}, {Retitle{"REQ-A-001", "Old\r", "New\x1b[0m"}}};
  EXPECT_EQ(render_diff_text(escaped_change_set(set)),
            "touched lines:\n"
            "  src/\\x1b[1ma.rs: 2-3\n"
            "touched evidence:\n"
            "  [unit->REQ-A-001] src/\\x1b[1ma.rs:3\n"
            "requirement changes:\n"
            "  added REQ-C-001\n"
            "  retitled REQ-A-001: \"Old\\x0d\" -> \"New\\x1b[0m\"\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");
}

TEST(EscapedTextTest, LostEvidencePathsAreShownSafely) {
  ChangeSet set;
  // Removed tags are a separate list from touched tags. Requirement changes are unset, and the
  // copy must leave them unset, or a "requirement changes: none" line would appear.
  set.removed_tags = {{"REQ-A-001", "impl", "src/\x1b[2Jgone.c", 4}};
  EXPECT_EQ(render_diff_text(escaped_change_set(set)),
            "touched lines: none\n"
            "touched evidence: none\n"
            "lost evidence:\n"
            "  [impl->REQ-A-001] src/\\x1b[2Jgone.c:4\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
}

TEST(EscapedTextTest, FindingTextsAreShownFieldByField) {
  Finding f;
  f.code = "requirement_quality";
  f.requirement_id = "REQ-A-001";
  f.criterion = "length";
  f.message = "title is 'a\x1b[5mb'";
  f.suggested_revision = "x\ny";
  const std::vector<Finding> shown = escaped_findings({f});
  // Stops the test on a wrong size, since indexing an empty vector below would be undefined
  // behaviour.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "title is 'a\\x1b[5mb'");
  EXPECT_EQ(shown[0].suggested_revision, "x\\x0ay");
  EXPECT_EQ(shown[0].requirement_id, "REQ-A-001");
  EXPECT_EQ(shown[0].criterion, "length");
}

}  // namespace
}  // namespace zandrel
