// Waivers in every format: a waived stage shown as waived (never covered),
// the waiver register, and the two waiver findings, on one small report with
// an active, an expired and an unneeded waiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "output/check_text.h"
#include "output/escaped_text.h"
#include "output/format_examples.h"
#include "output/github.h"
#include "output/html.h"
#include "output/junit.h"
#include "output/markdown.h"
#include "output/output.h"
#include "output/sarif.h"
#include "zandrel/lock_comparison.h"
#include "zandrel/waivers.h"

namespace zandrel::testing {
namespace {

using nlohmann::json;

// REQ-A-001 (must) has doc; its impl is waived (active, with a URL and an
// expiry). REQ-B-001 (should) lacks impl, and its waiver expired on
// 2026-06-30. REQ-C-001 (could) has doc, which a waiver names needlessly.
// Judged on 2027-01-01.
FormatExample waived_example() {
  // Only this requirement gets a title, so the listing shows both kinds of heading: "REQ-A-001 —
  // Alpha" with a title and the bare id "REQ-B-001" without.
  Requirement a = requirement("REQ-A-001", {"doc", "impl"});
  a.title = "Alpha";
  FormatExample example;
  // Later tests rely on this order by index: requirements[0] and [1] in the JSON test, the first
  // number of each row in the HTML data, and the pairing of manifest and report entries in
  // reworded_example.
  example.manifest = manifest_with({a, requirement("REQ-B-001", {"impl"}, Priority::Should),
                                    requirement("REQ-C-001", {"doc"}, Priority::Could)});
  // The last number of each waiver is its line in zandrel.toml. It comes back as zandrel.toml:20
  // and zandrel.toml:27 in the two waiver findings and as startLine 12 in the suppressed SARIF
  // result, so a change here must be made in those expectations too.
  example.manifest.waivers = {
      Waiver{"REQ-A-001",
             {"impl"},
             WaiverCategory::VerifiedOtherwise,
             "Checked on the rig",
             "Q. Lead",
             "https://qa.example.com/a/1",
             parse_calendar_date("2027-03-31"),
             12},
      Waiver{"REQ-B-001",
             {"impl"},
             WaiverCategory::Deferred,
             "Next release",
             "P. M.",
             std::nullopt,
             parse_calendar_date("2026-06-30"),
             20},
      Waiver{"REQ-C-001",
             {"doc"},
             WaiverCategory::NotApplicable,
             "No docs",
             "X",
             std::nullopt,
             std::nullopt,
             27},
  };
  // No hit is for impl, so REQ-A-001 can be complete only through its waiver and REQ-B-001 has no
  // evidence at all. REQ-C-001 has a doc hit beside its doc waiver, which is what makes that
  // waiver unneeded.
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "a.md", 1), hit("doc", "REQ-C-001", "c.md", 2)};
  // Waivers are judged against a trace that already holds the evidence, so build_trace runs first.
  // Passing the date in, instead of reading the clock, keeps the statuses fixed: 2027-03-31 lies
  // after it (active) and 2026-06-30 before it (expired).
  example.report = apply_waivers(build_trace(example.manifest, scan), example.manifest,
                                 *parse_calendar_date("2027-01-01"));
  return example;
}

TEST(WaiverFormats, TextMarksTheWaivedStageAndTellsEveryWaiver) {
  const FormatExample example = waived_example();
  // The totals follow from the three waivers. REQ-A-001 is complete with impl waived and REQ-C-001
  // with its own doc, which gives 2 complete; REQ-B-001 is the 1 incomplete. The active waiver
  // raises no finding, the expired one adds waiver_expired beside the missing_stage it no longer
  // hides, and the unneeded one adds the third. Each finding carries the priority of its
  // requirement, here should and could.
  EXPECT_EQ(render_check_text(example.report, std::nullopt),
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        a.md:1\n"
            "  [WV] impl\n"
            "        waiver active: verified-otherwise \u2014 Checked on the rig (approved by "
            "Q. Lead, expires 2027-03-31, https://qa.example.com/a/1)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "REQ-B-001\n"
            "  required stages: [impl]\n"
            "  [--] doc (not required)\n"
            "  [--] impl\n"
            "        waiver expired: deferred \u2014 Next release (approved by P. M., expires "
            "2026-06-30)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [should] missing_stage REQ-B-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "    [should] waiver_expired REQ-B-001 stage=impl zandrel.toml:20 \u2014 Waiver "
            "expired on 2026-06-30: the stage counts as missing again\n"
            "\n"
            "REQ-C-001\n"
            "  required stages: [doc]\n"
            "  [OK] doc\n"
            "        c.md:2\n"
            "        waiver unneeded: not-applicable \u2014 No docs (approved by X)\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [could] waiver_unneeded REQ-C-001 stage=doc zandrel.toml:27 \u2014 Waiver is "
            "not needed: the stage has evidence of its own\n"
            "\n"
            "3 requirement(s), 2 complete, 1 incomplete, 3 finding(s), 1 stage(s) waived\n");
  // Only the marker is coloured, in yellow (ANSI code 33). The reset comes straight after the
  // bracket, so the indentation and the stage name keep the terminal's own colour.
  EXPECT_EQ(colourise_listing("  [WV] impl\n"), "  \x1b[33m[WV]\x1b[0m impl\n");
}

// The reason and approver come from the repository: escaped in the listing.
TEST(WaiverFormats, TextEscapesTheWaiversTexts) {
  // A copy that can be changed, because the texts are overwritten in the report after the waivers
  // were applied; their statuses stay as they were.
  FormatExample example = waived_example();
  // A raw ESC byte that starts the terminal sequence for clearing the screen. Printed as it is, it
  // would act on the reader's terminal instead of being shown.
  example.report.waivers[0].reason = "ok\x1b[2J";
  // A line that opens with two colons is read as a workflow command by GitHub Actions, so an
  // approver's name of this form could pass for an error annotation in a log.
  example.report.waivers[0].approved_by = "::error::x";
  // Nothing but the two waiver texts was altered, so this shows that the check looks into waivers
  // as well. It is an ASSERT because the escaped copy below is of interest only when the check
  // asks for one.
  ASSERT_TRUE(needs_escaping(example.report));
  const TraceReport shown = escaped_report(example.report);
  // The one ESC byte becomes the four visible characters \x1b, and the harmless rest of the text
  // is kept.
  EXPECT_EQ(shown.waivers[0].reason, "ok\\x1b[2J");
  // Replacing the first colon alone is enough, as the text then no longer opens with two colons;
  // the later pair stays readable.
  EXPECT_EQ(shown.waivers[0].approved_by, "\\x3a:error::x");
}

TEST(WaiverFormats, JsonHasTheWaiverOnItsStageAndTheWaivedCount) {
  const FormatExample example = waived_example();
  // Just two of the three requirements are handed over for writing, yet the summary below counts
  // all 3: it describes the whole report, not the selection. The pointers refer into
  // example.report, which therefore has to outlive the call.
  const json document = json::parse(render_json(
      example.report, {&example.report.requirements[0], &example.report.requirements[1]}));
  EXPECT_EQ(document["summary"],
            json::parse(R"({"requirementCount": 3, "completeCount": 2, "incompleteCount": 1,
                            "findingCount": 3, "waivedCount": 1})"));
  // A waived stage is complete with an empty evidence list, so a reader of the JSON has to look at
  // the waiver member to tell it from a covered stage. The whole object is compared, which means
  // an extra member would fail the test too.
  EXPECT_EQ(document["requirements"][0]["stages"]["impl"], json::parse(R"({
    "complete": true, "evidence": [],
    "waiver": {"requirementId": "REQ-A-001", "category": "verified-otherwise",
               "reason": "Checked on the rig", "approvedBy": "Q. Lead",
               "url": "https://qa.example.com/a/1", "expires": "2027-03-31",
               "status": "active"}})"));
  // An expired waiver stays on its stage for information but leaves it incomplete. This waiver has
  // no URL, and the url member is then left out, not written as null or as an empty string.
  EXPECT_EQ(document["requirements"][1]["stages"]["impl"], json::parse(R"({
    "complete": false, "evidence": [],
    "waiver": {"requirementId": "REQ-B-001", "category": "deferred", "reason": "Next release",
               "approvedBy": "P. M.", "expires": "2026-06-30", "status": "expired"}})"));
  // A stage that no waiver names has no waiver member at all.
  EXPECT_FALSE(document["requirements"][0]["stages"]["doc"].contains("waiver"));
  // The finding at index 1 comes after REQ-B-001's missing_stage. Its path and line point at the
  // waiver in the manifest, since that is the place to edit, and not at any source file.
  EXPECT_EQ(document["findings"][1], json::parse(R"({
    "code": "waiver_expired", "severity": "should", "requirementId": "REQ-B-001",
    "stage": "impl", "path": "zandrel.toml", "line": 20,
    "message": "Waiver expired on 2026-06-30: the stage counts as missing again"})"));
}

TEST(WaiverFormats, MarkdownCountsWaivedApartFromCoveredAndListsTheRegister) {
  const FormatExample example = waived_example();
  const std::string summary = render_markdown(example.context());
  // The headline counts the waived stage separately, although the requirement that holds it is
  // among the 2 complete ones.
  EXPECT_NE(
      summary.find("\u26A0\uFE0F **2 of 3 requirements complete (1 stage waived); 3 findings.**"),
      std::string::npos)
      << summary;
  // The percentage is worked out from Covered alone. REQ-A-001 and REQ-B-001 require impl, none
  // has evidence for it, and one is waived: 0 of 2 gives 0.0%, where counting the waiver would
  // give 50.0%.
  EXPECT_NE(summary.find("| Stage | Required | Covered | Waived | Percent |\n"
                         "|:--|--:|--:|--:|--:|\n"
                         "| doc | 2 | 2 | 0 | 100.0% |\n"
                         "| impl | 2 | 0 | 1 | 0.0% |\n"),
            std::string::npos)
      << summary;
  // The register does not follow the manifest: the expired waiver, which needs action, stands
  // before the active one. The zero-width space after "https" breaks up the URL so that a Markdown
  // viewer does not turn text from the repository into a link.
  EXPECT_NE(summary.find("### Waivers\n\n"
                         "- **expired** REQ-B-001 stage=impl \u2014 deferred \u2014 Next "
                         "release (approved by P. M., expires 2026-06-30)\n"
                         "- **active** REQ-A-001 stage=impl \u2014 verified-otherwise "
                         "\u2014 Checked on the rig (approved by Q. Lead, expires 2027-03-31, "
                         "https\u200B://qa.example.com/a/1)\n"
                         "- **unneeded** REQ-C-001 stage=doc \u2014 not-applicable "
                         "\u2014 No docs (approved by X)\n\n"),
            std::string::npos)
      << summary;
}

TEST(WaiverFormats, SarifSuppressesTheWaivedStageWithItsJustification) {
  const FormatExample example = waived_example();
  const json run = json::parse(render_sarif(example.context()))["runs"][0];
  std::vector<std::string> rules;
  for (const json& rule : run["tool"]["driver"]["rules"]) rules.push_back(rule["id"]);
  // The rules are listed in code order whether or not a result uses them; parse_error, for one,
  // has no result here. The ruleIndex values checked below are positions in this list, so a rule
  // added in the middle shifts those after it.
  EXPECT_EQ(rules, (std::vector<std::string>{"missing_stage", "parse_error", "requirement_quality",
                                             "scan_error", "undeclared_id", "waiver_expired",
                                             "waiver_unneeded"}));
  // Three findings plus one result for the waived stage, which comes last although it has no
  // finding in the report. The size is asserted because index 3 is read next.
  ASSERT_EQ(run["results"].size(), 4u);
  // Taken as a copy, since the fingerprint is erased from it before the comparison.
  json waived = run["results"][3];
  // The finding that REQ-A-001 would raise for impl without its waiver, rebuilt by hand. Equal
  // fingerprints let a service that tracks alerts across runs see the suppressed result as the
  // same alert and not as a new one.
  Finding missing;
  missing.code = "missing_stage";
  missing.requirement_id = "REQ-A-001";
  missing.stage = "impl";
  EXPECT_EQ(waived["partialFingerprints"]["zandrelFinding/v1"], finding_fingerprint(missing, 1))
      << "the alert the stage raised before it was waived";
  // The fingerprint was compared on its own above; without it the remaining result can be written
  // out as a literal.
  waived.erase("partialFingerprints");
  EXPECT_EQ(waived, json::parse(R"J({
    "ruleId": "missing_stage", "ruleIndex": 0, "level": "error",
    "message": {"text": "REQ-A-001: Requirement is missing implementation evidence (waived)."},
    "locations": [{"physicalLocation": {"artifactLocation": {"uri": "zandrel.toml"},
                                        "region": {"startLine": 12}}}],
    "suppressions": [{"kind": "external",
                      "justification": "verified-otherwise \u2014 Checked on the rig (approved by Q. Lead, expires 2027-03-31, https://qa.example.com/a/1)"}]})J"));
  EXPECT_EQ(run["results"][1]["ruleId"], "waiver_expired");
  // Positions 5 and 6 in the rule list above are waiver_expired and waiver_unneeded.
  EXPECT_EQ(run["results"][1]["ruleIndex"], 5);
  EXPECT_EQ(run["results"][2]["ruleIndex"], 6);
  // REQ-C-001 has priority could, which gives the level note.
  EXPECT_EQ(run["results"][2]["level"], "note");
}

// Against a baseline, a waived stage's result is "unchanged" when the
// baseline held its missing stage, which is then not also written as absent,
// and "new" otherwise.
TEST(WaiverFormats, SarifStatesTheWaivedResultAgainstABaseline) {
  const FormatExample example = waived_example();
  // Code, requirement and stage are enough to form the key that matches the waived stage; no path
  // or line is set.
  Finding waived;
  waived.code = "missing_stage";
  waived.requirement_id = "REQ-A-001";
  waived.stage = "impl";
  // A finding that really went away, unrelated to waivers. It is in both cases, to show that
  // absent results are still written while the waived one is held back.
  Finding gone;
  gone.code = "undeclared_id";
  gone.requirement_id = "REQ-Z-999";
  gone.path = "z.md";
  struct Case {
    std::vector<FindingKey> fixed;
    std::vector<std::string> results;  // rule and state, in order
  };
  // In the first case the baseline held the missing stage. Waiving it removed the finding, so its
  // key is among the fixed ones, yet it gives one suppressed, unchanged result and no absent one.
  // In the second case the key is not there and the same result is new.
  const Case cases[] = {
      {{finding_key(waived), finding_key(gone)},
       {"missing_stage unchanged", "waiver_expired unchanged", "waiver_unneeded unchanged",
        "missing_stage unchanged suppressed", "undeclared_id absent"}},
      {{finding_key(gone)},
       {"missing_stage unchanged", "waiver_expired unchanged", "waiver_unneeded unchanged",
        "missing_stage new suppressed", "undeclared_id absent"}},
  };
  for (const Case& c : cases) {
    ReportContext context = example.context();
    // One flag for each finding of the report, in the same order. With all of them false, the
    // three ordinary findings come out as unchanged in both cases, and only the waived result
    // varies.
    context.new_findings = std::vector<bool>(example.report.findings.size(), false);
    context.fixed_findings = c.fixed;
    const json run = json::parse(render_sarif(context))["runs"][0];
    std::vector<std::string> results;
    for (const json& result : run["results"]) {
      results.push_back(std::string(result["ruleId"]) + " " + std::string(result["baselineState"]) +
                        (result.contains("suppressions") ? " suppressed" : ""));
    }
    EXPECT_EQ(results, c.results);
  }
}

// With a lock, the rule of stale waivers joins the others in code order,
// and a stale waiver is no longer a suppressed result: its stage is missing.
// The waived example acknowledged in a lock, then REQ-A-001 reworded.
FormatExample reworded_example() {
  FormatExample example = waived_example();
  Lock lock;
  // Entries are made from the manifest and the report at the same index, so both must list the
  // requirements in the same order. The report already has its waivers applied at this point, and
  // the lock is filled before the titles change.
  for (size_t i = 0; i < example.report.requirements.size(); ++i) {
    lock.entries.push_back(
        lock_entry(example.manifest.requirements[i], example.report.requirements[i]));
  }
  // Puts the entries in id order. The example's requirements already are, so nothing moves here,
  // but the lock stays ordered if the example is rearranged.
  std::sort(lock.entries.begin(), lock.entries.end(),
            [](const LockEntry& x, const LockEntry& y) { return x.id < y.id; });
  // The title is held in the manifest and again in the report, and both go into the comparison, so
  // both are changed together.
  example.manifest.requirements[0].title = "Alpha, reworded";
  example.report.requirements[0].title = "Alpha, reworded";
  example.report = compare_with_lock(example.report, example.manifest, lock).report;
  return example;
}

TEST(WaiverFormats, SarifListsTheStaleWaiverRuleOnlyWithALock) {
  const FormatExample example = reworded_example();
  const json run = json::parse(render_sarif(example.context()))["runs"][0];
  std::vector<std::string> rules;
  for (const json& rule : run["tool"]["driver"]["rules"]) rules.push_back(rule["id"]);
  // Against the seven rules without a lock there are three more: suspect_evidence,
  // unconfirmed_evidence and waiver_stale. They are sorted in among the others, so waiver_expired
  // moves from index 5 to index 7.
  EXPECT_EQ(rules, (std::vector<std::string>{"missing_stage", "parse_error", "requirement_quality",
                                             "scan_error", "suspect_evidence",
                                             "unconfirmed_evidence", "undeclared_id",
                                             "waiver_expired", "waiver_stale", "waiver_unneeded"}));
  std::vector<std::string> results;
  for (const json& result : run["results"]) {
    // dump() writes the message as a JSON string, which is why the expected texts below carry
    // quotes of their own.
    results.push_back(std::string(result["ruleId"]) + " " + result["message"]["text"].dump() +
                      (result.contains("suppressions") ? " suppressed" : ""));
  }
  // Only REQ-A-001 was reworded. Its doc evidence becomes suspect, its waiver stale, and impl is
  // reported as missing; no line ends in "suppressed" any more. The results for REQ-B-001 and
  // REQ-C-001 are those of the report without a lock.
  EXPECT_EQ(results,
            (std::vector<std::string>{
                R"(missing_stage "REQ-A-001: Requirement is missing implementation evidence.")",
                R"(missing_stage "REQ-B-001: Requirement is missing implementation evidence.")",
                R"(suspect_evidence "REQ-A-001: Evidence at a.md (doc) was confirmed for an )"
                R"(earlier wording of REQ-A-001; check that it still serves the new wording, )"
                R"(then run 'zandrel ack REQ-A-001'.")",
                R"(waiver_expired "REQ-B-001: Waiver expired on 2026-06-30: the stage counts )"
                R"(as missing again.")",
                R"(waiver_stale "REQ-A-001: Waiver was approved for an earlier wording of )"
                R"(REQ-A-001; have it approved again for the new wording, then run 'zandrel ack )"
                R"(REQ-A-001'.")",
                R"(waiver_unneeded "REQ-C-001: Waiver is not needed: the stage has evidence of )"
                R"(its own.")"}));
}

// Markdown lists a reworded requirement among the incomplete ones, with the
// stages whose evidence is in doubt beside those missing.
TEST(WaiverFormats, MarkdownListsStagesInDoubtAfterARewording) {
  const FormatExample example = reworded_example();
  const std::string markdown = render_markdown(example.context());
  // The waiver's expiry date has not passed, but it was approved for the old wording, so impl
  // counts as missing. The doc tag is still there and is named separately as in doubt.
  EXPECT_NE(markdown.find("- **must** REQ-A-001 \u2014 Alpha, reworded: missing impl; evidence in "
                          "doubt (reworded) for doc\n"),
            std::string::npos)
      << markdown;
}

TEST(WaiverFormats, JunitAndGithubCarryTheWaiverFindings) {
  const FormatExample example = waived_example();
  const std::string github = render_github(example.context());
  // Priority should becomes a warning and could, below, a notice. Both annotations are placed on
  // the waiver's line in zandrel.toml.
  EXPECT_NE(github.find("::warning file=zandrel.toml,line=20,title=waiver_expired REQ-B-001 "
                        "stage=impl::Waiver expired on 2026-06-30: the stage counts as missing "
                        "again\n"),
            std::string::npos)
      << github;
  EXPECT_NE(github.find("::notice file=zandrel.toml,line=27,title=waiver_unneeded REQ-C-001 "
                        "stage=doc::Waiver is not needed: the stage has evidence of its own\n"),
            std::string::npos)
      << github;
  // The log closes with the same totals line as the text listing.
  EXPECT_TRUE(github.ends_with(
      "3 requirement(s), 2 complete, 1 incomplete, 3 finding(s), 1 stage(s) waived\n"))
      << github;
  const std::string junit = render_junit(example.context());
  // The self-closing element is a passed test case.
  EXPECT_NE(junit.find("<testcase classname=\"zandrel.requirements\" name=\"REQ-A-001\"/>"),
            std::string::npos)
      << "a waived stage fails no test case\n"
      << junit;
  EXPECT_NE(junit.find("[should] waiver_expired REQ-B-001 stage=impl zandrel.toml:20"),
            std::string::npos)
      << junit;
  // Even a finding of priority could is written as a failure, although REQ-C-001 itself is
  // complete.
  EXPECT_NE(junit.find("<failure type=\"waiver_unneeded\" message=\"Waiver is not needed: the "
                       "stage has evidence of its own\">"),
            std::string::npos)
      << junit;
}

TEST(WaiverFormats, HtmlDataHoldsTheRegister) {
  const FormatExample example = waived_example();
  const json data = json::parse(render_html_data(example.context()));
  EXPECT_EQ(data["summary"]["waived"], 1);
  // Each row holds the requirement's index, the stage's index (doc is 0, impl is 1), category,
  // reason, approver, URL, expiry, status and manifest line. Rows are read by position, so an
  // absent URL or expiry is an empty string and not left out. Unlike the Markdown register, they
  // keep the manifest's order.
  EXPECT_EQ(data["waivers"], json::parse(R"([
    [0, 1, "verified-otherwise", "Checked on the rig", "Q. Lead", "https://qa.example.com/a/1",
     "2027-03-31", "active", 12],
    [1, 1, "deferred", "Next release", "P. M.", "", "2026-06-30", "expired", 20],
    [2, 0, "not-applicable", "No docs", "X", "", "", "unneeded", 27]])"));
}

// The members and lines waivers add are absent without them.
TEST(WaiverFormats, NothingOfWaiversWithoutThem) {
  const FormatExample example = incomplete_example();
  const ReportContext context = example.context();
  // The shortened word matches "waiver" as well as "waivedCount", so a zero count would fail here
  // too.
  EXPECT_EQ(render_json(example.report, {}).find("waive"), std::string::npos);
  // Without its first letter the word matches both the heading "Waivers" and the lower-case
  // "waived".
  EXPECT_EQ(render_markdown(context).find("aive"), std::string::npos);
  // This covers the rule list as well: the waiver rules are left out when the manifest has no
  // waivers.
  EXPECT_EQ(render_sarif(context).find("waiver"), std::string::npos);
  EXPECT_EQ(render_sarif(context).find("suppressions"), std::string::npos);
  EXPECT_EQ(render_html_data(context).find("waive"), std::string::npos);
  EXPECT_EQ(render_check_text(example.report, std::nullopt).find("waive"), std::string::npos);
}

}  // namespace
}  // namespace zandrel::testing
