/*
 * Supplies the rule descriptions of a SARIF log and settles which of them a given log lists and at
 * what position. The constant table RULES holds the texts, and rule_listed filters it by a
 * RuleSet, which tells what the check was run with. find_rule and rule_index number the rules that
 * pass this filter in table order, so the ruleIndex of a result matches the rules array the log
 * writer builds from sarif_rules. That holds only while the writer walks the table front to back
 * and uses the same RuleSet for the whole log.
 */
#include "output/sarif_rules.h"

#include "zandrel/check.h"
#include "zandrel/finding.h"

namespace zandrel {
namespace {

// One rule per finding code, in byte order of the codes (the finding order).
constexpr Rule RULES[] = {
    {CODE_MISSING_STAGE, "MissingStage", "A requirement has no evidence for a stage it requires.",
     "A requirement declared in zandrel.toml requires a stage (its own required_stages, or the "
     "policy's default), but no tag in the scanned sources and no sign-off gives evidence for "
     "that stage. The result points at the requirement's declaration.",
     "Add a tag such as [unit->REQ-LOGIN-001] in a comment of the code, test or document that "
     "provides the evidence, or a [[signoffs]] entry in zandrel.toml with the URL of evidence "
     "kept outside the repository. If the requirement does not need the stage, remove it from "
     "the requirement's required_stages.",
     "Add a tag in a comment of the code, test or document that provides the evidence:\n"
     "\n"
     "```cpp\n"
     "// [unit->REQ-LOGIN-001]\n"
     "```\n"
     "\n"
     "or, for evidence kept outside the repository, a sign-off in `zandrel.toml`:\n"
     "\n"
     "```toml\n"
     "[[signoffs]]\n"
     "requirement = \"REQ-LOGIN-001\"\n"
     "stage = \"int\"\n"
     "url = \"https://ci.example.com/runs/123\"\n"
     "```\n"
     "\n"
     "If the requirement does not need the stage, remove it from its `required_stages`."},
    {CODE_PARSE_ERROR, "MalformedTag", "A tag-shaped token does not match [stage->REQ-ID].",
     "A comment holds a bracketed token with an arrow that looks like an evidence tag but breaks "
     "the grammar: the stage is neither built in (doc, impl, unit, int) nor declared in "
     "zandrel.toml, the id is not of the form REQ-ABC-001, or the token holds white space. Such "
     "a token gives no evidence.",
     "Write the tag as [stage->REQ-ID] with no spaces, a known stage and a valid id, for example "
     "[impl->REQ-LOGIN-001]; declare a custom stage under [stages] in zandrel.toml before using "
     "it. If the brackets are not meant as a tag, reword the comment.",
     "Write the tag as `[stage->REQ-ID]` with no spaces, a known stage and a valid id:\n"
     "\n"
     "```cpp\n"
     "// [impl->REQ-LOGIN-001]\n"
     "```\n"
     "\n"
     "A custom stage must be declared in `zandrel.toml` before it is used:\n"
     "\n"
     "```toml\n"
     "[stages.qc]\n"
     "description = \"Sign-off by a QC engineer\"\n"
     "```\n"
     "\n"
     "If the brackets are not meant as a tag, reword the comment."},
    {CODE_REQUIREMENT_QUALITY, "RequirementQuality", "A requirement title fails a quality check.",
     "A requirement title in zandrel.toml is too short or too long, joins several capabilities "
     "with \" and \", holds a placeholder such as TODO or TBD, ends with \"etc.\", or repeats "
     "another requirement's title. The result points at the requirement's declaration.",
     "Rewrite the title as one verifiable capability of 3 to 25 words, without placeholders or "
     "a trailing \"etc.\"; split a title that joins several capabilities into several "
     "requirements.",
     "Rewrite the `title` as one verifiable capability of 3 to 25 words, without placeholders "
     "or a trailing \"etc.\":\n"
     "\n"
     "```toml\n"
     "[[requirements]]\n"
     "id = \"REQ-LOGIN-001\"\n"
     "title = \"Users sign in with their email address\"\n"
     "```\n"
     "\n"
     "Split a title that joins several capabilities into several requirements."},
    {CODE_SCAN_ERROR, "ScanError", "A file or directory of the scanned trees could not be read.",
     "zandrel could not read a file or directory under the scan roots of zandrel.toml: the "
     "operating system refused it, or a source file is not valid UTF-8. Tags in it were not "
     "counted, so evidence may be missing from the report.",
     "Make the file readable and save it as UTF-8, or leave it out of the scan with a pattern "
     "in the exclude list of the [scan] table of zandrel.toml.",
     "Make the file readable and save it as UTF-8, or leave it out of the scan in "
     "`zandrel.toml`:\n"
     "\n"
     "```toml\n"
     "[scan]\n"
     "exclude = [\"vendor/**\"]\n"
     "```"},
    {CODE_SUSPECT_EVIDENCE, "SuspectEvidence",
     "Evidence was confirmed for an earlier wording of its requirement.",
     "The requirement's wording (its id, title and text) has changed since it was acknowledged "
     "in zandrel.lock, and this evidence was confirmed against the earlier wording. It may no "
     "longer show what the requirement now asks. Unless the policy says suspect = \"warn\", the "
     "stage does not count as complete until the evidence is confirmed again.",
     "Read the requirement's new wording and check that the code, test or document at this "
     "site still serves it; change it where it does not. Then confirm the requirement with "
     "'zandrel ack REQ-ID' and commit zandrel.lock.",
     "Read the requirement's new wording and check that the code, test or document at this "
     "site still serves it; change it where it does not. Then confirm the requirement and "
     "commit the lock:\n"
     "\n"
     "```sh\n"
     "zandrel ack REQ-LOGIN-001\n"
     "git add zandrel.lock\n"
     "```"},
    {CODE_TEST_FAILED, "TestFailed", "A test bound to a requirement's tested stage failed.",
     "Test results were given (--test-results, or results in the [tests] table of "
     "zandrel.toml), and a test that a tag of a required tested stage binds to failed or ended "
     "with an error in them. A test that passed in one result file and failed in another is "
     "flaky, and counts as failed. The stage is not complete until its tests pass.",
     "Fix the code or the test so that the test passes, then run the tests again and give "
     "their new result files. If the tag sits above the wrong test, move it to the test that "
     "verifies the requirement.",
     "Fix the code or the test so that the test passes, then run the tests again and give "
     "their new result files:\n"
     "\n"
     "```sh\n"
     "zandrel check --test-results build/test-results\n"
     "```\n"
     "\n"
     "If the tag sits above the wrong test, move it to the test that verifies the "
     "requirement."},
    {CODE_TEST_NOT_RUN, "TestNotRun", "Every test bound to a required tested stage was skipped.",
     "Test results were given, and every test that the tags of a required tested stage bind to "
     "was skipped, disabled or not run, so nothing shows that the requirement holds. The stage "
     "is not complete until one of its tests runs and passes.",
     "Enable the skipped tests, or make sure the test run that writes the result files runs "
     "them.",
     "Enable the skipped tests (remove the skip marker or the `DISABLED_` prefix), or make "
     "sure the test run that writes the result files runs them."},
    {CODE_TEST_RESULT_MISSING, "TestResultMissing",
     "No test result binds to the tags of a required tested stage.",
     "Test results were given, but no test case in them binds to the tags of a required "
     "tested stage: the tags stand above or inside no test the result files name, or the "
     "result files do not say where their tests are. The stage is not complete until a "
     "bound test passes.",
     "Put the tag directly above the test (only blank lines, comments, decorators or "
     "attributes between), make the test runner write file and line into its results, or "
     "name the requirement in the test's \"requirements\" property.",
     "Put the tag directly above the test, with only blank lines, comments, decorators or "
     "attributes between:\n"
     "\n"
     "```python\n"
     "# [unit->REQ-LOGIN-001]\n"
     "@pytest.mark.smoke\n"
     "def test_login():\n"
     "```\n"
     "\n"
     "and make the test runner write file and line into its results (for pytest, "
     "`-o junit_family=xunit1`), or name the requirement in the test's `requirements` "
     "property."},
    {CODE_UNCONFIRMED_EVIDENCE, "UnconfirmedEvidence",
     "Evidence was added after its requirement was acknowledged.",
     "zandrel.lock records the evidence sites (file and stage) each requirement was confirmed "
     "against. This site is not among them: the tag was added, moved to another file or "
     "given another stage since the requirement was last acknowledged.",
     "Check that the evidence serves the requirement, then confirm it with 'zandrel ack "
     "REQ-ID' and commit zandrel.lock.",
     "Check that the evidence serves the requirement, then confirm it and commit the lock:\n"
     "\n"
     "```sh\n"
     "zandrel ack REQ-LOGIN-001\n"
     "git add zandrel.lock\n"
     "```"},
    {CODE_UNDECLARED_ID, "UndeclaredId", "A tag names a requirement id the manifest lacks.",
     "An evidence tag names a requirement id that zandrel.toml does not declare, so it counts "
     "for no requirement. The id may be misspelt, or the requirement may have been removed or "
     "renamed while its tags stayed behind.",
     "Correct the id in the tag, declare the requirement in zandrel.toml, or remove the tag if "
     "its requirement is gone.",
     "Correct the id in the tag, declare the requirement in `zandrel.toml`, or remove the tag "
     "if its requirement is gone:\n"
     "\n"
     "```toml\n"
     "[[requirements]]\n"
     "id = \"REQ-LOGIN-001\"\n"
     "title = \"Users sign in with their email address\"\n"
     "```"},
    {CODE_WAIVER_EXPIRED, "WaiverExpired", "A waiver of a required stage is past its expiry date.",
     "A [[waivers]] entry of zandrel.toml let a required stage count as complete without "
     "evidence until its expires date, and that day has passed. The stage counts as missing "
     "again. The result points at the waiver.",
     "Give the stage its evidence, or have the waiver approved again and move its expires "
     "date.",
     "Give the stage its evidence, or have the waiver approved again and move its `expires` "
     "date:\n"
     "\n"
     "```toml\n"
     "[[waivers]]\n"
     "requirement = \"REQ-LOGIN-001\"\n"
     "stage = \"unit\"\n"
     "category = \"deferred\"\n"
     "reason = \"Needs the test rig ordered for Q3\"\n"
     "approved_by = \"A. Lead\"\n"
     "expires = 2027-03-31\n"
     "```"},
    {CODE_WAIVER_STALE, "WaiverStale",
     "A waiver was approved for an earlier wording of its requirement.",
     "The requirement's wording changed since zandrel.lock acknowledged it, so the waiver of "
     "this stage was agreed for a requirement that no longer reads the same. Under [policy] "
     "suspect = \"incomplete\" (the default) the stage counts as missing until the waiver is "
     "confirmed. The result points at the waiver.",
     "Have the waiver approved again for the new wording, then run zandrel ack with the "
     "requirement's id.",
     "Have the waiver approved again for the new wording (update `approved_by` or `url` if "
     "they change), then confirm the requirement:\n"
     "\n"
     "```sh\n"
     "zandrel ack REQ-LOGIN-001\n"
     "```"},
    {CODE_WAIVER_UNNEEDED, "WaiverUnneeded", "A waiver names a stage that needs no waiver.",
     "A [[waivers]] entry of zandrel.toml waives a stage that has evidence of its own, or one "
     "that the requirement does not require, so the waiver changes nothing. The result points "
     "at the waiver.",
     "Remove the stage from the waiver, or remove the waiver.",
     "Remove the stage from the waiver's `stage` or `stages`, or remove the `[[waivers]]` "
     "entry."},
};

// The rules of test results are listed only in the log of a check that was
// given test results, so that every other log stays as it was.
bool is_test_rule(const Rule& rule) {
  // The group is told by code alone. A further rule about test results has to be named here too;
  // otherwise it would pass the filter in every log and raise the index of each rule behind it by
  // one. The three rows stand together at table positions 5 to 7, counted from 0, so a log without
  // them numbers the rules behind them three lower.
  return rule.code == CODE_TEST_FAILED || rule.code == CODE_TEST_NOT_RUN ||
         rule.code == CODE_TEST_RESULT_MISSING;
}

// Likewise the rules of waivers, only in the log of a manifest with waivers.
bool is_waiver_rule(const Rule& rule) {
  // CODE_WAIVER_STALE is left out on purpose: its condition is stricter, since it also needs a
  // lock, and rule_listed tests it in a clause of its own.
  return rule.code == CODE_WAIVER_EXPIRED || rule.code == CODE_WAIVER_UNNEEDED;
}

// And those of the lock file, only in the log of a check that compared its
// report with a lock.
bool is_lock_rule(const Rule& rule) {
  // These two rows are not neighbours: they stand at table positions 4 and 8, with the test rules
  // between them. A lock therefore moves the test rules up by one but the rules after position 8
  // by two, which is why an index has to be counted and cannot be had by adding a fixed offset.
  return rule.code == CODE_SUSPECT_EVIDENCE || rule.code == CODE_UNCONFIRMED_EVIDENCE;
}

// A stale waiver needs both a waiver and a lock.
bool is_stale_waiver_rule(const Rule& rule) { return rule.code == CODE_WAIVER_STALE; }

}  // namespace

// Decides for one rule whether a log made under this set carries it. The writer of the rules array
// and the index lookup both ask here, so a change of condition reaches both at once. With all
// three flags off, five rules remain: missing stage, parse error, requirement quality, scan error
// and undeclared id. With all three on, the whole table of thirteen is listed.
bool rule_listed(const Rule& rule, RuleSet set) {
  // Each clause reads "the flag is on, or the rule is not of that group", so a rule of no group
  // passes them all. For the stale waiver rule with waivers but no lock, the first three clauses
  // hold, as it is in none of their groups, and the last one fails, so it is not listed.
  return (set.with_tests || !is_test_rule(rule)) && (set.with_waivers || !is_waiver_rule(rule)) &&
         (set.with_lock || !is_lock_rule(rule)) &&
         ((set.with_waivers && set.with_lock) || !is_stale_waiver_rule(rule));
}

// Returns the zero-based position of the code among the listed rules, not its row in the table.
// Undeclared id is row 9: with no flags set, four listed rules come before it and the result is 4;
// with tests alone it is 7; with waivers and a lock but no tests it is 6. The search is linear and
// does not rely on the codes being sorted, only on the order being the one in which the rules are
// written.
std::optional<size_t> find_rule(std::string_view code, RuleSet rules) {
  size_t index = 0;
  for (const Rule& rule : RULES) {
    // This test must come before the comparison and the increment. A skipped rule must not be
    // counted, or later indexes would point past their rule, and a code whose rule is not listed
    // must not match, as its index would name a different rule in the log.
    if (!rule_listed(rule, rules)) continue;
    if (rule.code == code) return index;
    ++index;
  }
  // Covers both a code the table does not know and one whose rule this set leaves out. The result
  // for a finding that is gone since the baseline relies on this: it is then written without a
  // ruleIndex.
  return std::nullopt;
}

// For findings of the current run, whose rule has to be listed. The set must therefore agree with
// the report: a failed-test finding looked up with with_tests off has no index, although the table
// holds its rule. Where a code may lack a rule, find_rule is the one to call.
size_t rule_index(std::string_view code, RuleSet rules) {
  const std::optional<size_t> index = find_rule(code, rules);
  // Checked before the dereference below, which is undefined on an empty optional. It trips when a
  // new finding code is given no row in RULES, or when its group is not switched on in the set.
  ZANDREL_CHECK(index.has_value(), "every finding code has a SARIF rule");
  return *index;
}

// Gives the whole table, unfiltered, so a caller that writes a log has to pass each rule through
// rule_listed and keep the order. The span refers to a constant of static storage and stays valid
// for the whole run.
std::span<const Rule> sarif_rules() { return RULES; }

}  // namespace zandrel
