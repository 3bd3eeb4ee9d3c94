/*
 * Pins down the title checks behind title_findings and the result that run builds around them.
 * Most tests put titles in a small in-memory manifest through req and compare exact message text,
 * so a reworded message fails here. The per-criterion tests go through expect_check and
 * messages_for, which look at one criterion and ignore the rest. The tests of duplicates, skipped
 * titles and ordering use briefs instead, which keeps all findings in the order returned.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zandrel/lint.h"

namespace zandrel::lint {
namespace {

// Fills the leading fields by position, so reordering the members of Requirement breaks this
// helper. The third field stays unset and the stages are fixed, since these tests vary just the
// id, title and priority.
Requirement req(std::string id, std::optional<std::string> title,
                Priority priority = Priority::Must) {
  return Requirement{
      std::move(id), std::move(title), std::nullopt, {"doc", "impl", "unit"}, priority};
}

// The messages of one criterion for a manifest holding `title` alone.
std::vector<std::string> messages_for(std::string_view title, std::string_view criterion) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-A-001", std::string(title)));
  std::vector<std::string> messages;
  // Findings of other criteria are dropped here, so a title may break several rules at once: "and
  // then emit results" can be tried against contains-and whatever the other checks say about it. A
  // finding without a criterion would match nothing, because an empty optional never equals a
  // string.
  for (const Finding& f : title_findings(manifest)) {
    if (f.criterion == criterion) messages.push_back(f.message);
  }
  return messages;
}

// One title and the single message expected for it under the criterion that the caller names.
struct Case {
  std::string_view input;
  std::string_view message;  // empty: the check passes
};

// Runs each title in a manifest of its own, so rows cannot become duplicates of one another. A
// failure prints the criterion and the title, which identifies the row.
void expect_check(std::string_view criterion, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The expectation is a whole list of zero or one message, so a criterion that reports the same
    // title twice fails as surely as one that reports nothing.
    const std::vector<std::string> expected =
        c.message.empty() ? std::vector<std::string>{}
                          : std::vector<std::string>{std::string(c.message)};
    EXPECT_EQ(messages_for(c.input, criterion), expected) << criterion << ": " << c.input;
  }
}

// Both bounds are inclusive: three words and 25 words pass, while two and 26 fail. The wording
// differs by side, "word(s)" below the range and "words" above it. Runs of white space count as
// one separator and outer white space adds no word, so the title with double spaces, tabs and
// newlines still counts three.
TEST(LintChecksTest, LengthCountsWordsSplitOnUnicodeWhiteSpace) {
  expect_check(
      "length",
      {
          {"Authenticate users via email and password", ""},
          {"go", "title is 1 word(s); want 3..=25"},
          {"this title intentionally goes well past the upper bound by stuffing many extraneous "
           "filler words together so that the count comfortably exceeds twenty five separate "
           "tokens which the rule should flag",
           "title is 31 words; want 3..=25"},
          {"one two", "title is 2 word(s); want 3..=25"},
          {"one two three", ""},
          {"w w w w w w w w w w w w w w w w w w w w w w w w w", ""},
          {"w w w w w w w w w w w w w w w w w w w w w w w w w w", "title is 26 words; want 3..=25"},
          {"  one \t\t two\n\n\nthree  ", ""},
          {"one\u00A0two\u3000three", ""},  // non-ASCII White_Space separates
          {"one\u200Btwo three", "title is 2 word(s); want 3..=25"},  // zero-width space does not
          {"\xFF\xFE \xC0", "title is 2 word(s); want 3..=25"},       // invalid bytes are word text
      });
}

// [unit->ZR-LINT-001]
TEST(LintChecksTest, ContainsAndNeedsPlainSpacesOnBothSides) {
  // The match ignores case but wants U+0020 on each side. Hyphens, tabs and no-break spaces
  // therefore do not count, nor does an "and" that opens or closes the title, where one of the two
  // spaces is absent.
  const std::string_view message =
      "title contains ' and ' \u2014 may smuggle multiple capabilities";
  expect_check("contains-and", {
                                   {"Load the manifest and emit results", message},
                                   {"Load the manifest AND emit results", message},
                                   {"Load the manifest aNd emit results", message},
                                   {"Filter required-and-incomplete stages only", ""},
                                   {"Load the manifest\tand\temit results", ""},
                                   {"Load the manifest\u00A0and\u00A0emit results", ""},
                                   {"and then emit results", ""},
                                   {"emit results and", ""},
                                   {"Handle sand andirons", ""},
                               });
}

TEST(LintChecksTest, PlaceholderMarkerFoundAfterFullUpperCasing) {
  // Upper-casing may lengthen the text, as one ligature becomes two letters, so a byte-by-byte
  // ASCII conversion would miss some rows. An invalid byte between "to" and "do" keeps them apart
  // and no marker is found. That literal is written in two pieces because the hex escape would
  // otherwise take the following "d" as another digit.
  expect_check("tbd-todo",
               {
                   {"TODO finalize wording", "title contains placeholder marker 'TODO'"},
                   {"Write FIXME later", "title contains placeholder marker 'FIXME'"},
                   {"Settle the tbd wording", "title contains placeholder marker 'TBD'"},
                   {"Handle TODO and TBD items", "title contains placeholder marker 'TBD'"},
                   {"Stock XXXL shirts", "title contains placeholder marker 'XXX'"},
                   {"Keep Todos short", "title contains placeholder marker 'TODO'"},
                   // U+FB01 (the "fi" ligature) upper-cases to "FI".
                   {"Please \uFB01xme now", "title contains placeholder marker 'FIXME'"},
                   // Dotless i (U+0131) upper-cases to a plain "I".
                   {"Please f\u0131xme now", "title contains placeholder marker 'FIXME'"},
                   // Case-mapping corner cases that hold no marker.
                   {"Stra\u00DFe \u0130stanbul \u039F\u0394\u039F\u03C2", ""},
                   {"Stra\u00DFe todo \u039F\u03C2", "title contains placeholder marker 'TODO'"},
                   // Invalid UTF-8 neither crashes nor hides a marker.
                   {"\xFFtodo\xC3", "title contains placeholder marker 'TODO'"},
                   {"to\xFF"
                    "do soon now",
                    ""},
                   {"Finalize the wording", ""},
               });
}

// Only the end of the title matters, and no word boundary is needed, which is why "retc" is
// reported as 'etc'. Four dots still end in three and give the '...' message. Trailing blanks,
// tabs and no-break spaces are removed before the comparison, but a zero-width space stays and
// hides the suffix.
TEST(LintChecksTest, TrailingEtcTestsSuffixesInOrderAfterTrimmingTheEnd) {
  expect_check(
      "trailing-etc",
      {
          {"Emit findings, errors, etc.", "title ends with 'etc.' \u2014 signals incompleteness"},
          {"Render the report\u2026", "title ends with '\u2026' \u2014 signals incompleteness"},
          {"Render the report...", "title ends with '...' \u2014 signals incompleteness"},
          {"Render the report....", "title ends with '...' \u2014 signals incompleteness"},
          {"Emit findings, errors ETC   ", "title ends with 'etc' \u2014 signals incompleteness"},
          {"Emit findings, errors Etc.\u00A0\t",
           "title ends with 'etc.' \u2014 signals incompleteness"},
          {"Emit findings in retc", "title ends with 'etc' \u2014 signals incompleteness"},
          {"Emit etc. findings now", ""},
          {"Emit findings etcetera", ""},
          {"Emit findings, errors, etc.\u200B", ""},  // zero-width space is no whitespace
      });
}

// Severity follows the priority of the requirement that the finding is about, while the fields
// that do not concern titles stay unset.
TEST(LintChecksTest, EveryFindingCarriesTheRequirementAndNothingElse) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-S-001", "todo and etc", Priority::Should));
  manifest.requirements.push_back(req("REQ-C-001", "x", Priority::Could));
  const std::vector<Finding> findings = title_findings(manifest);
  ASSERT_EQ(findings.size(), 4u);
  for (const Finding& f : findings) {
    EXPECT_EQ(f.code, "requirement_quality");
    // The id is dereferenced without a check, so title findings must always carry one. With two
    // requirements, anything that is not REQ-S-001 has to be the Could one.
    EXPECT_EQ(f.severity, *f.requirement_id == "REQ-S-001" ? Priority::Should : Priority::Could);
    EXPECT_EQ(f.stage, std::nullopt);
    EXPECT_EQ(f.path, std::nullopt);
    EXPECT_EQ(f.line, std::nullopt);
    EXPECT_EQ(f.suggested_revision, std::nullopt);
  }
}

// Findings as (requirement id, criterion, message), for whole-list checks.
struct Brief {
  std::string id;
  std::string criterion;
  std::string message;
  // Lets whole vectors of Brief be compared in one EXPECT_EQ.
  friend bool operator==(const Brief&, const Brief&) = default;
  // Found by argument-dependent lookup when gtest prints a mismatch; without it a failing
  // comparison would show raw bytes instead of the three strings.
  friend std::ostream& operator<<(std::ostream& out, const Brief& b) {
    return out << b.id << " " << b.criterion << " " << b.message;
  }
};

// Does not sort, so an expected list also asserts the order of title_findings. Both optionals are
// dereferenced, which requires each title finding to have an id and a criterion.
std::vector<Brief> briefs(const Manifest& manifest) {
  std::vector<Brief> out;
  for (const Finding& f : title_findings(manifest)) {
    out.push_back({*f.requirement_id, *f.criterion, f.message});
  }
  return out;
}

// Two orders are at work. The findings come out sorted by id, but the others named in a message
// follow the manifest: REQ-D-001 lists REQ-D-003 before REQ-D-002 because it was added first. The
// padded title of REQ-D-001 shows that outer white space is trimmed before titles are compared.
TEST(LintDuplicateTest, EachMemberNamesTheOthersInManifestOrder) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-D-003", "Authenticate the user"));
  manifest.requirements.push_back(req("REQ-D-001", "  Authenticate the user\t"));
  manifest.requirements.push_back(req("REQ-D-002", "Authenticate the user"));
  EXPECT_EQ(briefs(manifest),
            (std::vector<Brief>{
                {"REQ-D-001", "duplicate-titles",
                 "title is identical to 2 other requirement(s): REQ-D-003, REQ-D-002"},
                {"REQ-D-002", "duplicate-titles",
                 "title is identical to 2 other requirement(s): REQ-D-003, REQ-D-001"},
                {"REQ-D-003", "duplicate-titles",
                 "title is identical to 2 other requirement(s): REQ-D-001, REQ-D-002"},
            }));
}

// The smallest group: each member gets its own finding, and the number counts the others, not the
// group, so two equal titles say 1.
TEST(LintDuplicateTest, TwoMembersNameEachOther) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-D-001", "Authenticate the user"));
  manifest.requirements.push_back(req("REQ-D-002", "Authenticate the user"));
  EXPECT_EQ(briefs(manifest), (std::vector<Brief>{
                                  {"REQ-D-001", "duplicate-titles",
                                   "title is identical to 1 other requirement(s): REQ-D-002"},
                                  {"REQ-D-002", "duplicate-titles",
                                   "title is identical to 1 other requirement(s): REQ-D-001"},
                              }));
}

// Beyond trimming the ends, titles are compared exactly. Case is not folded, a double space is not
// collapsed and a no-break space is not equal to a plain one, so these four titles form four
// groups of one.
TEST(LintDuplicateTest, TitlesThatDifferInCaseOrInnerSpaceAreNotDuplicates) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-D-001", "Authenticate the user"));
  manifest.requirements.push_back(req("REQ-D-002", "authenticate the user"));
  manifest.requirements.push_back(req("REQ-D-003", "Authenticate  the user"));
  manifest.requirements.push_back(req("REQ-D-004", "Authenticate\u00A0the user"));
  EXPECT_EQ(briefs(manifest), std::vector<Brief>{});
}

// A title that is missing or holds only white space, U+3000 included, is left out of the checks
// altogether. Otherwise such titles would fail length with zero words, and the blank ones would be
// duplicates of each other once trimmed.
TEST(LintSkipTest, MissingAndBlankTitlesGetNoFindingAtAll) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-A-001", std::nullopt));
  manifest.requirements.push_back(req("REQ-B-001", "   "));
  manifest.requirements.push_back(req("REQ-C-001", "\u3000\t"));
  manifest.requirements.push_back(req("REQ-D-001", ""));
  manifest.requirements.push_back(req("REQ-E-001", ""));
  EXPECT_EQ(briefs(manifest), std::vector<Brief>{});
  // Skipped titles still belong to the manifest, so the count includes them.
  EXPECT_EQ(run(manifest).requirement_count, 5u);
}

TEST(LintOrderTest, SortedByIdThenCriterionKeepingCheckOrderOtherwise) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-b-001", "x"));  // lower case sorts after upper
  manifest.requirements.push_back(req("REQ-B-001", "y"));
  manifest.requirements.push_back(req("REQ-A-001-X", "TODO and etc"));
  manifest.requirements.push_back(req("REQ-A-001", "TODO and etc"));
  const std::string_view and_message =
      "title contains ' and ' \u2014 may smuggle multiple capabilities";
  const std::string_view todo_message = "title contains placeholder marker 'TODO'";
  const std::string_view etc_message = "title ends with 'etc' \u2014 signals incompleteness";
  EXPECT_EQ(briefs(manifest), (std::vector<Brief>{
                                  {"REQ-A-001", "contains-and", std::string(and_message)},
                                  {"REQ-A-001", "duplicate-titles",
                                   "title is identical to 1 other requirement(s): REQ-A-001-X"},
                                  {"REQ-A-001", "tbd-todo", std::string(todo_message)},
                                  {"REQ-A-001", "trailing-etc", std::string(etc_message)},
                                  {"REQ-A-001-X", "contains-and", std::string(and_message)},
                                  {"REQ-A-001-X", "duplicate-titles",
                                   "title is identical to 1 other requirement(s): REQ-A-001"},
                                  {"REQ-A-001-X", "tbd-todo", std::string(todo_message)},
                                  {"REQ-A-001-X", "trailing-etc", std::string(etc_message)},
                                  {"REQ-B-001", "length", "title is 1 word(s); want 3..=25"},
                                  {"REQ-b-001", "length", "title is 1 word(s); want 3..=25"},
                              }));
}

// The expected values come from title_findings and quality_prompt themselves, so this checks that
// run passes their results on unchanged; what they contain is tested elsewhere.
TEST(LintRunTest, BundlesFindingsPromptAndCount) {
  Manifest manifest;
  manifest.requirements.push_back(req("REQ-A-001", "go"));
  manifest.requirements.push_back(req("REQ-B-001", std::nullopt));
  const LintResult result = run(manifest);
  EXPECT_EQ(result.findings, title_findings(manifest));
  // Only "go" yields a finding, for its length. The requirement without a title yields none but is
  // counted below.
  EXPECT_EQ(result.findings.size(), 1u);
  EXPECT_EQ(result.agent_prompt, quality_prompt(manifest));
  EXPECT_EQ(result.requirement_count, 2u);
}

// A default-constructed manifest is valid input and gives a zero count, not an error.
TEST(LintRunTest, EmptyManifestHasNoFindings) {
  const LintResult result = run(Manifest{});
  EXPECT_TRUE(result.findings.empty());
  EXPECT_EQ(result.requirement_count, 0u);
}

}  // namespace
}  // namespace zandrel::lint
