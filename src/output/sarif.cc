#include "output/sarif.h"

#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "output/finding_location.h"
#include "output/json_writer.h"
#include "output/output.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

constexpr std::string_view SARIF_SCHEMA =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view SARIF_VERSION = "2.1.0";
constexpr std::string_view TOOL_NAME = "zandrel";
constexpr std::string_view FINGERPRINT_KEY = "zandrelFinding/v1";

// What a code-scanning service shows for one finding code.
struct Rule {
  std::string_view code;
  std::string_view name;
  std::string_view short_description;
  std::string_view full_description;
  std::string_view help_text;
  std::string_view help_markdown;
};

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
    {CODE_WAIVER_UNNEEDED, "WaiverUnneeded", "A waiver names a stage that needs no waiver.",
     "A [[waivers]] entry of zandrel.toml waives a stage that has evidence of its own, or one "
     "that the requirement does not require, so the waiver changes nothing. The result points "
     "at the waiver.",
     "Remove the stage from the waiver, or remove the waiver.",
     "Remove the stage from the waiver's `stage` or `stages`, or remove the `[[waivers]]` "
     "entry."},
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
};

// The rules of test results are listed only in the log of a check that was
// given test results, so that every other log stays as it was.
bool is_test_rule(const Rule& rule) {
  return rule.code == CODE_TEST_FAILED || rule.code == CODE_TEST_NOT_RUN ||
         rule.code == CODE_TEST_RESULT_MISSING;
}

// Likewise the rules of waivers, only in the log of a manifest with waivers.
bool is_waiver_rule(const Rule& rule) {
  return rule.code == CODE_WAIVER_EXPIRED || rule.code == CODE_WAIVER_UNNEEDED;
}

// And those of the lock file, only in the log of a check that compared its
// report with a lock.
bool is_lock_rule(const Rule& rule) {
  return rule.code == CODE_SUSPECT_EVIDENCE || rule.code == CODE_UNCONFIRMED_EVIDENCE;
}

// A stale waiver needs both a waiver and a lock.
bool is_stale_waiver_rule(const Rule& rule) { return rule.code == CODE_WAIVER_STALE; }

// Which rules a log lists.
struct RuleSet {
  bool with_tests = false;
  bool with_waivers = false;
  bool with_lock = false;
};

bool listed(const Rule& rule, RuleSet set) {
  return (set.with_tests || !is_test_rule(rule)) && (set.with_waivers || !is_waiver_rule(rule)) &&
         (set.with_lock || !is_lock_rule(rule)) &&
         ((set.with_waivers && set.with_lock) || !is_stale_waiver_rule(rule));
}

// The position of `code`'s rule among the rules listed, or nothing when no
// listed rule has it.
std::optional<size_t> find_rule(std::string_view code, RuleSet rules) {
  size_t index = 0;
  for (const Rule& rule : RULES) {
    if (!listed(rule, rules)) continue;
    if (rule.code == code) return index;
    ++index;
  }
  return std::nullopt;
}

size_t rule_index(std::string_view code, RuleSet rules) {
  const std::optional<size_t> index = find_rule(code, rules);
  ZANDREL_CHECK(index.has_value(), "every finding code has a SARIF rule");
  return *index;
}

std::string_view sarif_level(Priority severity) {
  switch (severity) {
    case Priority::Must:
      return "error";
    case Priority::Should:
      return "warning";
    case Priority::Could:
      return "note";
  }
  ZANDREL_CHECK(false, "Priority holds a value outside its enumeration");
  return "";
}

// The finding's message as a sentence: the requirement it concerns first,
// and a closing full stop.
std::string result_message(const Finding& finding) {
  std::string text;
  if (finding.requirement_id) {
    text += *finding.requirement_id;
    text += ": ";
  }
  text += finding.message;
  if (!text.ends_with('.')) text += '.';
  return text;
}

void write_text_member(JsonWriter& w, std::string_view key, std::string_view text) {
  w.key(key);
  w.begin_object();
  w.key("text");
  w.string(text);
  w.end_object();
}

void write_rule(JsonWriter& w, const Rule& rule) {
  w.begin_object();
  w.key("id");
  w.string(rule.code);
  w.key("name");
  w.string(rule.name);
  write_text_member(w, "shortDescription", rule.short_description);
  write_text_member(w, "fullDescription", rule.full_description);
  w.key("defaultConfiguration");
  w.begin_object();
  w.key("level");
  w.string("error");  // a requirement's priority is "must" unless it says otherwise
  w.end_object();
  w.key("help");
  w.begin_object();
  w.key("text");
  w.string(rule.help_text);
  w.key("markdown");
  w.string(rule.help_markdown);
  w.end_object();
  w.end_object();
}

void write_location(JsonWriter& w, const FindingLocation& location) {
  w.key("locations");
  w.begin_array();
  w.begin_object();
  w.key("physicalLocation");
  w.begin_object();
  w.key("artifactLocation");
  w.begin_object();
  w.key("uri");
  w.string(percent_encode_path(location.path));
  w.end_object();
  w.key("region");
  w.begin_object();
  w.key("startLine");
  w.number(location.line);
  w.end_object();
  w.end_object();
  w.end_object();
  w.end_array();
}

// `baseline_state` is "new" or "unchanged" in a run compared against a
// baseline, empty otherwise. A result with a `justification` is suppressed
// outside the log ("external") for that reason.
void write_result(JsonWriter& w, const Finding& finding, const FindingLocation& location,
                  uint64_t occurrence, RuleSet rules, std::string_view baseline_state,
                  const std::optional<std::string>& justification = std::nullopt) {
  w.begin_object();
  w.key("ruleId");
  w.string(finding.code);
  w.key("ruleIndex");
  w.number(rule_index(finding.code, rules));
  w.key("level");
  w.string(sarif_level(finding.severity));
  write_text_member(w, "message", result_message(finding));
  write_location(w, location);
  w.key("partialFingerprints");
  w.begin_object();
  w.key(FINGERPRINT_KEY);
  w.string(finding_fingerprint(finding, occurrence));
  w.end_object();
  if (justification) {
    w.key("suppressions");
    w.begin_array();
    w.begin_object();
    w.key("kind");
    w.string("external");
    w.key("justification");
    w.string(*justification);
    w.end_object();
    w.end_array();
  }
  if (!baseline_state.empty()) {
    w.key("baselineState");
    w.string(baseline_state);
  }
  w.end_object();
}

// A finding of the baseline that the run no longer has: a result of kind
// "pass" (the rule found nothing there now) in the state "absent", anchored
// where the finding would be. A code without a rule here (a baseline made
// by another version) gets no ruleIndex.
void write_absent_result(JsonWriter& w, const FindingKey& key, const FindingLocator& locator,
                         RuleSet rules) {
  Finding finding;
  finding.code = key.code;
  finding.requirement_id = key.requirement_id;
  finding.stage = key.stage;
  finding.path = key.path;
  std::string text = "Fixed since the baseline: " + key.code;
  if (key.requirement_id) text += " " + *key.requirement_id;
  if (key.stage) text += " stage=" + *key.stage;
  if (key.path) text += " in " + *key.path;
  text += '.';
  w.begin_object();
  w.key("ruleId");
  w.string(key.code);
  if (const std::optional<size_t> index = find_rule(key.code, rules)) {
    w.key("ruleIndex");
    w.number(*index);
  }
  w.key("kind");
  w.string("pass");
  w.key("level");
  w.string("none");
  write_text_member(w, "message", text);
  write_location(w, locator.locate(finding));
  w.key("baselineState");
  w.string("absent");
  w.end_object();
}

// The fields that make up a finding's identity, for counting occurrences.
using Identity =
    std::tuple<std::string_view, std::optional<std::string_view>, std::optional<std::string_view>,
               std::optional<std::string_view>, std::optional<std::string_view>>;

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

Identity identity(const Finding& finding) {
  return {finding.code, view(finding.requirement_id), view(finding.stage), view(finding.criterion),
          view(finding.path)};
}

// Each stage an active waiver makes complete, as the "missing_stage" result
// it would otherwise be, suppressed outside the log ("external") with the
// waiver as its justification, at the waiver's line of zandrel.toml: code
// scanning shows the alert dismissed, with its reason. Its fingerprint is
// that of the finding, so the alert it once raised is the one dismissed.
void write_waived_results(JsonWriter& w, const ReportContext& context, RuleSet rules) {
  std::unordered_map<std::string_view, Priority> priority_of;
  for (const Requirement& requirement : context.manifest.requirements) {
    priority_of.emplace(requirement.id, requirement.priority);
  }
  for (const StageWaiver& waiver : context.report.waivers) {
    if (waiver.status != WaiverStatus::Active) continue;
    const auto priority = priority_of.find(waiver.requirement_id);
    Finding finding;
    finding.code = CODE_MISSING_STAGE;
    finding.severity = priority == priority_of.end() ? Priority::Must : priority->second;
    finding.requirement_id = waiver.requirement_id;
    finding.stage = waiver.stage;
    finding.message = missing_stage_message(waiver.stage) + " (waived)";
    const FindingLocation location{std::string(MANIFEST_FILE_NAME),
                                   waiver.line == 0 ? 1 : waiver.line};
    write_result(w, finding, location, 1, rules, context.new_findings ? "unchanged" : "",
                 waiver_text(waiver));
  }
}

void write_log(JsonWriter& w, const ReportContext& context) {
  w.begin_object();
  w.key("$schema");
  w.string(SARIF_SCHEMA);
  w.key("version");
  w.string(SARIF_VERSION);
  w.key("runs");
  w.begin_array();
  w.begin_object();
  w.key("tool");
  w.begin_object();
  w.key("driver");
  w.begin_object();
  w.key("name");
  w.string(TOOL_NAME);
  w.key("version");
  w.string(context.tool_version);
  w.key("rules");
  w.begin_array();
  const RuleSet rules{context.report.verification.has_value(), !context.report.waivers.empty(),
                      context.report.lock_compared};
  for (const Rule& rule : RULES) {
    if (listed(rule, rules)) write_rule(w, rule);
  }
  w.end_array();
  w.end_object();
  w.end_object();
  w.key("results");
  w.begin_array();
  const FindingLocator locator(context.manifest);
  std::map<Identity, uint64_t> seen;
  const std::vector<Finding>& findings = context.report.findings;
  ZANDREL_CHECK(!context.new_findings || context.new_findings->size() == findings.size(),
                "one baseline flag per finding");
  for (size_t i = 0; i < findings.size(); ++i) {
    const uint64_t occurrence = ++seen[identity(findings[i])];
    std::string_view state;
    if (context.new_findings) state = (*context.new_findings)[i] ? "new" : "unchanged";
    write_result(w, findings[i], locator.locate(findings[i]), occurrence, rules, state);
  }
  write_waived_results(w, context, rules);
  if (context.new_findings) {
    for (const FindingKey& key : context.fixed_findings) {
      write_absent_result(w, key, locator, rules);
    }
  }
  w.end_array();
  w.end_object();
  w.end_array();
  w.end_object();
}

// 64-bit FNV-1a: small, fixed, and the same on every platform.
class Fnv1a {
 public:
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash_ ^= c;
      hash_ *= PRIME;
    }
  }
  // A field that may be absent, written so that no two different lists of
  // fields give the same bytes: a marker, then the length, then the text.
  void add_field(const std::optional<std::string>& field) {
    if (!field) {
      add(std::string_view("\0", 1));
      return;
    }
    add(std::string_view("\1", 1));
    add(std::to_string(field->size()));
    add(":");
    add(*field);
  }
  uint64_t value() const { return hash_; }

 private:
  static constexpr uint64_t PRIME = 0x100000001b3ULL;
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

// [impl->ZR-FORMAT-SARIF-001]
std::string render_sarif(const ReportContext& context) {
  JsonWriter sizer = JsonWriter::size_only();
  write_log(sizer, context);
  JsonWriter writer;
  writer.reserve(sizer.size() + 1);
  write_log(writer, context);
  std::string document = writer.take();
  document += '\n';
  return document;
}

std::string percent_encode_path(std::string_view path) {
  static constexpr std::string_view KEPT = "-._~/!$&'()*+,;=@";
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alphanumeric || KEPT.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return out;
}

std::string finding_fingerprint(const Finding& finding, uint64_t occurrence) {
  Fnv1a hash;
  hash.add_field(finding.code);
  hash.add_field(finding.requirement_id);
  hash.add_field(finding.stage);
  hash.add_field(finding.criterion);
  hash.add_field(finding.path);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out(16, '0');
  uint64_t value = hash.value();
  for (size_t i = 16; i-- > 0; value >>= 4) out[i] = HEX[value & 0xF];
  out += ':';
  out += std::to_string(occurrence);
  return out;
}

}  // namespace zandrel
