#include "output/sarif.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "output/finding_location.h"
#include "output/json_writer.h"
#include "output/output.h"
#include "output/sarif_rules.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

constexpr std::string_view SARIF_SCHEMA =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view SARIF_VERSION = "2.1.0";
constexpr std::string_view TOOL_NAME = "zandrel";
constexpr std::string_view FINGERPRINT_KEY = "zandrelFinding/v1";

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
// that of the finding, so the alert it once raised is the one dismissed. In
// a run against a baseline its state is "unchanged" when the baseline holds
// that finding, which is then not also written as absent, else "new".
// Returns the keys of the findings written.
std::set<FindingKey> write_waived_results(JsonWriter& w, const ReportContext& context,
                                          RuleSet rules) {
  const std::set<FindingKey> fixed(context.fixed_findings.begin(), context.fixed_findings.end());
  std::set<FindingKey> written;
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
    FindingKey key = finding_key(finding);
    std::string_view state;
    if (context.new_findings) state = fixed.contains(key) ? "unchanged" : "new";
    write_result(w, finding, location, 1, rules, state, waiver_text(waiver));
    written.insert(std::move(key));
  }
  return written;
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
  for (const Rule& rule : sarif_rules()) {
    if (rule_listed(rule, rules)) write_rule(w, rule);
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
  const std::set<FindingKey> waived = write_waived_results(w, context, rules);
  if (context.new_findings) {
    for (const FindingKey& key : context.fixed_findings) {
      if (!waived.contains(key)) write_absent_result(w, key, locator, rules);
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
