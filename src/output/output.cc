/*
 * Writes a trace report as JSON and its requirements, findings and waivers as plain text. For
 * JSON, document_counts gathers the totals once, then write_document walks the requirements and
 * findings it is handed and emits them through a JsonWriter, which either measures, fills a buffer
 * or feeds a sink. The selected requirements and findings travel as pointers into the report, so
 * the report must stay alive and unchanged until rendering ends. The text functions build strings
 * directly and copy repository text unescaped.
 */
#include "output/output.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "zandrel/test_results.h"

namespace zandrel {

namespace {

constexpr uint64_t SCHEMA_VERSION = 1;

// The counts of the whole report, whatever part of it a document shows, and
// the tests bound to it (null when no test results were given).
struct DocumentCounts {
  TraceSummary summary;
  std::map<std::string, uint64_t> by_type;
  const TestVerification* verification = nullptr;
  // Filled only when the report has test results; it then holds the four verdicts that
  // write_document looks up.
  std::map<Verdict, uint64_t> verdicts = {};
  const TraceReport* report = nullptr;  // for its waiver register
};

// The result points into `report` for its verification and waivers, so it must not outlive it.
DocumentCounts document_counts(const TraceReport& report) {
  DocumentCounts counts{report.summary(), counts_by_type(report.requirements)};
  counts.report = &report;
  if (report.verification) {
    counts.verification = &*report.verification;
    // Each verdict starts at zero because write_document reads them with at(), which throws on a
    // missing key; a verdict that no stage has must still be written as 0.
    for (Verdict v : {Verdict::Passed, Verdict::Failed, Verdict::NotRun, Verdict::NoResult}) {
      counts.verdicts[v] = 0;
    }
    for (const RequirementTrace& entry : report.requirements) {
      for (const auto& [name, stage] : entry.stages) {
        // Counts stages, not tests: a stage with three bound tests and the verdict Failed adds one
        // to Failed.
        if (stage.verdict != Verdict::None) ++counts.verdicts[stage.verdict];
      }
    }
  }
  return counts;
}

// `test` refers to its result files by index into `result_files`, and at() throws if an index is
// out of range. Empty names and paths leave their keys out, and a line of 0 means no line is
// known, so it is dropped too.
void write_bound_test(JsonWriter& w, const BoundTest& test,
                      const std::vector<std::string>& result_files) {
  w.begin_object();
  w.key("name");
  w.string(test.name);
  if (!test.class_name.empty()) {
    w.key("className");
    w.string(test.class_name);
  }
  if (!test.path.empty()) {
    w.key("path");
    w.string(test.path);
    if (test.line != 0) {
      w.key("line");
      w.number(test.line);
    }
  }
  w.key("status");
  w.string(outcome_name(test.outcome));
  w.key("resultFile");
  w.string(result_files.at(test.result_file));
  // passed_file is read only for a flaky test, so its index has to be valid only then.
  if (test.flaky) {
    w.key("flaky");
    w.boolean(true);
    w.key("passedResultFile");
    w.string(result_files.at(test.passed_file));
  }
  w.end_object();
}

void write_evidence(JsonWriter& w, const Evidence& evidence) {
  w.begin_object();
  if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
    w.key("path");
    w.string(file->path);
    w.key("line");
    w.number(file->line);
  } else {
    w.key("url");
    w.string(std::get<ExternalEvidence>(evidence).url);
  }
  w.end_object();
}

// Writes its own "waiver" key, so the caller must have an object open and be at a point where a
// key may follow.
void write_waiver(JsonWriter& w, const StageWaiver& waiver) {
  w.key("waiver");
  w.begin_object();
  w.key("requirementId");
  w.string(waiver.requirement_id);
  w.key("category");
  w.string(label(waiver.category));
  w.key("reason");
  w.string(waiver.reason);
  w.key("approvedBy");
  w.string(waiver.approved_by);
  if (waiver.url) {
    w.key("url");
    w.string(*waiver.url);
  }
  if (waiver.expires) {
    w.key("expires");
    w.string(calendar_date_text(*waiver.expires));
  }
  w.key("status");
  w.string(waiver_status_name(waiver.status));
  w.end_object();
}

// `verification` may be null, which leaves out verdicts and tests. `waivers` must already be
// narrowed to this requirement, since only the stage name is compared below.
void write_requirement(JsonWriter& w, const RequirementTrace& entry,
                       const TestVerification* verification, std::span<const StageWaiver> waivers) {
  w.begin_object();
  w.key("id");
  w.string(entry.id);
  if (entry.title) {
    w.key("title");
    w.string(*entry.title);
  }
  if (entry.text) {
    w.key("text");
    w.string(*entry.text);
  }
  if (entry.req_type) {
    w.key("type");
    w.string(*entry.req_type);
  }
  w.key("requiredStages");
  w.begin_array();
  for (const std::string& stage : entry.required_stages) w.string(stage);
  w.end_array();
  w.key("stages");
  w.begin_object();
  for (const auto& [name, stage] : entry.stages) {
    w.key(name);
    w.begin_object();
    w.key("complete");
    w.boolean(stage.complete);
    w.key("evidence");
    w.begin_array();
    for (const Evidence& evidence : stage.evidence) write_evidence(w, evidence);
    w.end_array();
    if (verification != nullptr && stage.verdict != Verdict::None) {
      w.key("verdict");
      w.string(verdict_name(stage.verdict));
      w.key("tests");
      w.begin_array();
      // tests_of yields indices into verification->tests, not the tests themselves.
      for (const uint32_t test : verification->tests_of(stage)) {
        write_bound_test(w, verification->tests[test], verification->result_files);
      }
      w.end_array();
    }
    for (const StageWaiver& waiver : waivers) {
      if (waiver.stage == name) write_waiver(w, waiver);
    }
    w.end_object();
  }
  w.end_object();
  w.end_object();
}

// Asks for the path texts of `entry`'s evidence ahead of writing it: they
// may lie anywhere in memory.
void prefetch_texts(const RequirementTrace& entry) {
  for (const auto& [name, stage] : entry.stages) {
    for (const Evidence& evidence : stage.evidence) {
      if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
        // Only a hint to the processor: it loads the start of the path's characters and has no
        // effect on the output.
        __builtin_prefetch(file->path.data());
      }
    }
  }
}

// Must emit the same bytes for the same arguments, because render_json_with_findings runs it once
// to measure and once to write. The order of calls here is the key order of the document.
void write_document(JsonWriter& w, const DocumentCounts& counts,
                    const std::vector<const RequirementTrace*>& requirements,
                    const std::vector<const Finding*>& findings) {
  w.begin_object();
  w.key("schemaVersion");
  w.number(SCHEMA_VERSION);
  w.key("summary");
  w.begin_object();
  w.key("requirementCount");
  w.number(counts.summary.requirement_count);
  w.key("completeCount");
  w.number(counts.summary.complete_count);
  w.key("incompleteCount");
  w.number(counts.summary.incomplete_count);
  w.key("findingCount");
  // Taken from the list being written, unlike the counts around it, which describe the whole
  // report. With 2 findings passed out of 10 in the report, this is 2.
  w.number(findings.size());
  if (!counts.report->waivers.empty()) {
    w.key("waivedCount");
    w.number(counts.summary.waived_count);
  }
  if (!counts.by_type.empty()) {
    w.key("countsByType");
    w.begin_object();
    for (const auto& [type, count] : counts.by_type) {
      w.key(type);
      w.number(count);
    }
    w.end_object();
  }
  if (counts.verification != nullptr) {
    w.key("testVerdicts");
    w.begin_object();
    // Fixes both the names and the order of the verdict keys, independent of how the enum sorts in
    // the map.
    static constexpr std::pair<Verdict, std::string_view> KEYS[] = {
        {Verdict::Passed, "passed"},
        {Verdict::Failed, "failed"},
        {Verdict::NotRun, "notRun"},
        {Verdict::NoResult, "noResult"}};
    for (const auto& [verdict, key] : KEYS) {
      w.key(key);
      w.number(counts.verdicts.at(verdict));
    }
    w.end_object();
    w.key("testResultFiles");
    w.begin_array();
    for (const std::string& file : counts.verification->result_files) w.string(file);
    w.end_array();
  }
  w.end_object();
  w.key("requirements");
  w.begin_array();
  // How many entries ahead to prefetch. With 6 requirements, writing entry 0 asks for entry 4 and
  // entry 1 for entry 5; from entry 2 on, the bound check stops it from reading past the end.
  constexpr size_t AHEAD = 4;
  for (size_t i = 0; i < requirements.size(); ++i) {
    if (i + AHEAD < requirements.size()) prefetch_texts(*requirements[i + AHEAD]);
    write_requirement(w, *requirements[i], counts.verification,
                      waivers_of(*counts.report, requirements[i]->id));
  }
  w.end_array();
  w.key("findings");
  w.begin_array();
  for (const Finding* finding : findings) write_finding_json(w, *finding);
  w.end_array();
  w.end_object();
}

void append_evidence_text(std::string& out, const Evidence& evidence) {
  if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
    out += file->path;
    out += ':';
    out += std::to_string(file->line);
  } else {
    out += std::get<ExternalEvidence>(evidence).url;
  }
}

// Every finding of `report`, in order.
std::vector<const Finding*> all_findings(const TraceReport& report) {
  // The pointers refer to elements of report.findings and become invalid if that vector is changed
  // or destroyed.
  std::vector<const Finding*> findings;
  findings.reserve(report.findings.size());
  for (const Finding& finding : report.findings) findings.push_back(&finding);
  return findings;
}

// What a stage line says of the stage's test verdict; nothing without one.
std::string_view verdict_mark(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return " (tests passed)";
    case Verdict::Failed:
      return " (tests failed)";
    case Verdict::NotRun:
      return " (tests not run)";
    case Verdict::NoResult:
      return " (no test result)";
    case Verdict::None:
      break;
  }
  return "";
}

// The requirement id of a waiver register entry, or an id itself: the key
// the register is searched by.
std::string_view waiver_id(const StageWaiver& waiver) { return waiver.requirement_id; }
// Both overloads exist so that the comparison in waivers_of can take an entry and an id in either
// order, as std::equal_range needs.
std::string_view waiver_id(std::string_view id) { return id; }

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// An absent optional field leaves its key out instead of writing null. The line is written whether
// or not there is a path, while finding_text shows it only after a path.
void write_finding_json(JsonWriter& w, const Finding& finding) {
  w.begin_object();
  w.key("code");
  w.string(finding.code);
  w.key("severity");
  w.string(label(finding.severity));
  const auto optional_string = [&w](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    w.key(key);
    w.string(*value);
  };
  optional_string("requirementId", finding.requirement_id);
  optional_string("stage", finding.stage);
  optional_string("criterion", finding.criterion);
  optional_string("path", finding.path);
  if (finding.line) {
    w.key("line");
    w.number(*finding.line);
  }
  optional_string("suggestedRevision", finding.suggested_revision);
  w.key("message");
  w.string(finding.message);
  w.end_object();
}

// [impl->ZR-FORMAT-JSON-001]
std::string render_json(const TraceReport& report,
                        const std::vector<const RequirementTrace*>& requirements) {
  // `requirements` may be a selection, but the findings are those of the whole report.
  return render_json_with_findings(report, requirements, all_findings(report));
}

// Writes the document in a single pass to `sink`, with no measuring pass since no full-size buffer
// is reserved here. finish() must come after the last write.
void write_json(const TraceReport& report, const std::vector<const RequirementTrace*>& requirements,
                const TextSink& sink) {
  const DocumentCounts counts = document_counts(report);
  JsonWriter writer(sink);
  write_document(writer, counts, requirements, all_findings(report));
  writer.finish();
}

std::string render_json_with_findings(const TraceReport& report,
                                      const std::vector<const RequirementTrace*>& requirements,
                                      const std::vector<const Finding*>& findings) {
  const DocumentCounts counts = document_counts(report);
  // Measuring first lets the text be written into one buffer of the exact
  // size, with room for a line feed the caller may end it with: a large
  // document then never sits in memory twice while its buffer grows.
  JsonWriter sizer = JsonWriter::size_only();
  // Both passes must get the same arguments, or the reserved size would not match the text. A
  // measured size of 1000 reserves 1001 bytes.
  write_document(sizer, counts, requirements, findings);
  JsonWriter writer;
  writer.reserve(sizer.size() + 1);
  write_document(writer, counts, requirements, findings);
  return writer.take();
}

// [impl->ZR-MANIFEST-TYPES-001]
std::map<std::string, uint64_t> counts_by_type(const std::vector<RequirementTrace>& requirements) {
  // Requirements without a type are not counted, so the map is empty when none has one, and
  // write_document then omits "countsByType". Being an ordered map, it gives the types sorted by
  // name.
  std::map<std::string, uint64_t> counts;
  for (const RequirementTrace& entry : requirements) {
    if (entry.req_type) ++counts[*entry.req_type];
  }
  return counts;
}

// A binary search, so report.waivers must be sorted by requirement id. For ids A, B, B, C,
// searching B returns the two middle entries; an unknown id returns an empty span. The span is a
// view into the report, not a copy.
std::span<const StageWaiver> waivers_of(const TraceReport& report, std::string_view id) {
  const auto [first, last] =
      std::equal_range(report.waivers.begin(), report.waivers.end(), id,
                       [](const auto& a, const auto& b) { return waiver_id(a) < waiver_id(b); });
  return {first, last};
}

// Gives "category — reason (approved by name, expires date, url)", where the last two parts appear
// only when set.
std::string waiver_text(const StageWaiver& waiver) {
  std::string out(label(waiver.category));
  out += " \u2014 ";
  out += waiver.reason;
  out += " (approved by ";
  out += waiver.approved_by;
  if (waiver.expires) {
    out += ", expires ";
    out += calendar_date_text(*waiver.expires);
  }
  if (waiver.url) {
    out += ", ";
    out += *waiver.url;
  }
  out += ')';
  return out;
}

// A new finding with a requirement, stage, path and line reads "[severity] (new) code id
// stage=name path:7 — message". Parts that are not set vanish along with their leading space.
std::string finding_text(const Finding& finding, bool is_new) {
  std::string out = "[";
  out += label(finding.severity);
  out += is_new ? "] (new) " : "] ";
  out += finding.code;
  if (finding.requirement_id) {
    out += ' ';
    out += *finding.requirement_id;
  }
  if (finding.criterion) {
    out += " criterion=";
    out += *finding.criterion;
  }
  if (finding.stage) {
    out += " stage=";
    out += *finding.stage;
  }
  if (finding.path) {
    out += ' ';
    out += *finding.path;
    if (finding.line) {
      out += ':';
      out += std::to_string(*finding.line);
    }
  }
  out += " \u2014 ";
  out += finding.message;
  return out;
}

// `stage_order` decides which stages are printed and in what order; a stage of the entry that it
// does not name is not shown. `waivers` must hold only this requirement's entries, because just
// their stage is checked.
std::string render_requirement_text(const RequirementTrace& entry,
                                    const std::vector<const Finding*>& findings,
                                    const std::vector<std::string>& stage_order,
                                    const std::vector<bool>& new_flags,
                                    std::span<const StageWaiver> waivers) {
  std::string out = entry.id;
  if (entry.title) {
    out += " \u2014 ";
    out += *entry.title;
  }
  out += "\n  required stages: [";
  for (size_t i = 0; i < entry.required_stages.size(); ++i) {
    if (i != 0) out += ", ";
    out += entry.required_stages[i];
  }
  out += "]\n";
  for (const std::string& name : stage_order) {
    const auto it = entry.stages.find(name);
    if (it == entry.stages.end()) continue;
    const StageTrace& stage = it->second;
    // The waiver is tested before completeness because a stage can be complete by an active
    // waiver; the other way round, it would show as [OK].
    out += stage.waiver == WaiverStatus::Active ? "  [WV] "
           : stage.complete                     ? "  [OK] "
                                                : "  [--] ";
    out += name;
    out += verdict_mark(stage.verdict);
    if (!contains(entry.required_stages, name)) out += " (not required)";
    out += '\n';
    for (const Evidence& evidence : stage.evidence) {
      out += "        ";
      append_evidence_text(out, evidence);
      out += '\n';
    }
    for (const StageWaiver& waiver : waivers) {
      if (waiver.stage != name) continue;
      out += "        waiver ";
      out += waiver_status_name(waiver.status);
      out += ": ";
      out += waiver_text(waiver);
      out += '\n';
    }
  }
  if (!findings.empty()) {
    out += "  findings:\n";
    for (size_t i = 0; i < findings.size(); ++i) {
      out += "    ";
      // new_flags runs parallel to `findings` but may be shorter or empty, and a finding without a
      // flag counts as not new. With three findings and the flags {true}, only the first is
      // marked.
      out += finding_text(*findings[i], i < new_flags.size() && new_flags[i]);
      out += '\n';
    }
  }
  return out;
}

}  // namespace zandrel
