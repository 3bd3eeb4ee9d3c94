/*
 * Builds the HTML report page: render_html_data packs the report into compact JSON, and
 * render_html puts that JSON, the title, the style and the scripts into a skeleton page. Rows are
 * arrays read by position, and they refer to types, stages, evidence paths, tests and requirements
 * by index into lists written once. Types, paths and tests are therefore collected first and
 * handed to the writers that need them, so both sides number alike. These lists hold views or
 * pointers into the context, which must stay unchanged during the call.
 */
#include "output/html.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "output/finding_location.h"
#include "output/json_writer.h"
#include "output/report_facts.h"
#include "output/web_assets.h"
#include "vocabulary/stages.h"
#include "zandrel/check.h"
#include "zandrel/test_results.h"

namespace zandrel {

namespace {

constexpr std::string_view DEFAULT_TITLE = "zandrel report";

int priority_rank(Priority priority) {
  switch (priority) {
    case Priority::Must:
      return 0;
    case Priority::Should:
      return 1;
    case Priority::Could:
      return 2;
  }
  return 0;
}

// Position of each name in `names`, for the indexes the data uses.
std::unordered_map<std::string_view, size_t> positions(const std::vector<std::string_view>& names) {
  // Keys are views, so the strings behind names must outlive the map. A name that occurs twice
  // keeps its first position.
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  return index;
}

void write_stages(JsonWriter& w, const ReportContext& context) {
  std::unordered_map<std::string_view, std::string_view> custom;
  for (const CustomStage& stage : context.manifest.custom_stages) {
    // A custom stage without a description is entered with an empty one, so below it still
    // replaces a built-in description of the same name.
    custom.emplace(stage.name, stage.description ? std::string_view(*stage.description) : "");
  }
  w.key("stages");
  w.begin_array();
  for (const std::string& name : context.report.all_stages) {
    std::string_view description = builtin_stage_description(name);
    if (const auto it = custom.find(name); it != custom.end()) description = it->second;
    w.begin_array();
    w.string(name);
    w.string(description);
    w.end_array();
  }
  w.end_array();
}

// The declared types first (their order in the manifest), then any other
// type a requirement names.
std::vector<std::string_view> type_names(const ReportContext& context) {
  std::vector<std::string_view> names;
  for (const RequirementType& type : context.manifest.types) names.push_back(type.name);
  std::unordered_map<std::string_view, size_t> known = positions(names);
  for (const RequirementTrace& entry : context.report.requirements) {
    // names.size() is the index the new name is about to get: with two declared types, the first
    // undeclared one is entered as 2. A repeat fails to insert and adds nothing.
    if (entry.req_type && known.emplace(*entry.req_type, names.size()).second) {
      names.push_back(*entry.req_type);
    }
  }
  return names;
}

// Rows follow names, since requirements refer to a type by its position there; an undeclared type
// gets an empty description.
void write_types(JsonWriter& w, const ReportContext& context,
                 const std::vector<std::string_view>& names) {
  std::unordered_map<std::string_view, std::string_view> descriptions;
  for (const RequirementType& type : context.manifest.types) {
    if (type.description) descriptions.emplace(type.name, *type.description);
  }
  w.key("types");
  w.begin_array();
  for (const std::string_view name : names) {
    w.begin_array();
    w.string(name);
    const auto it = descriptions.find(name);
    w.string(it == descriptions.end() ? std::string_view() : it->second);
    w.end_array();
  }
  w.end_array();
}

// Every evidence path once, in order of first appearance.
std::vector<std::string_view> evidence_paths(const TraceReport& report) {
  std::vector<std::string_view> paths;
  std::unordered_map<std::string_view, size_t> seen;
  for (const RequirementTrace& entry : report.requirements) {
    for (const auto& [stage, trace] : entry.stages) {
      for (const Evidence& evidence : trace.evidence) {
        if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
          if (seen.emplace(file->path, paths.size()).second) paths.push_back(file->path);
        }
      }
    }
  }
  return paths;
}

// The tests bound anywhere in the report, each once (a test may verify
// several requirements), in order of first binding.
class TestCases {
 public:
  // Walks requirements, then stages, then their tests, and numbers each new key in that order.
  // Without test results the list stays empty and verification_ stays null, so write may be called
  // only when the report has them. The pointers lead into report, which must outlive this object.
  explicit TestCases(const TraceReport& report) {
    if (!report.verification) return;
    verification_ = &*report.verification;
    for (const RequirementTrace& entry : report.requirements) {
      for (const auto& [name, stage] : entry.stages) {
        for (const uint32_t t : verification_->tests_of(stage)) {
          const BoundTest& test = verification_->tests[t];
          if (index_.emplace(key(test), tests_.size()).second) tests_.push_back(&test);
        }
      }
    }
  }

  // Throws for a test that was not met in the constructor; write_verdicts asks only for tests of
  // the same report's stages, which were all walked there.
  size_t index_of(const BoundTest& test) const { return index_.at(key(test)); }

  // "tests": {"cases": [[name, className, path, line, status, resultFile,
  // flaky (0/1), passedResultFile]]}.
  void write(JsonWriter& w) const {
    w.key("tests");
    w.begin_object();
    w.key("cases");
    w.begin_array();
    for (const BoundTest* test : tests_) {
      w.begin_array();
      w.string(test->name);
      w.string(test->class_name);
      w.string(test->path);
      w.number(test->line);
      w.string(outcome_name(test->outcome));
      w.string(verification_->result_files.at(test->result_file));
      w.number(test->flaky ? 1 : 0);
      // The passing file is looked up only for a flaky test; otherwise the column stays as an
      // empty string so that rows keep their length.
      w.string(test->flaky ? verification_->result_files.at(test->passed_file) : "");
      w.end_array();
    }
    w.end_array();
    w.end_object();
  }

 private:
  using Key = std::tuple<std::string_view, uint64_t, std::string_view, std::string_view>;
  // A test is one and the same when path, line, class and name agree. Bound tests that share all
  // four get one row, with the outcome of the first.
  static Key key(const BoundTest& test) {
    return {test.path, test.line, test.class_name, test.name};
  }
  const TestVerification* verification_ = nullptr;  // set when the report has one
  std::vector<const BoundTest*> tests_;
  std::map<Key, size_t> index_;
};

// The code of a stage's verdict in the page's data.
int verdict_code(Verdict verdict) {
  switch (verdict) {
    case Verdict::None:
      return 0;
    case Verdict::Passed:
      return 1;
    case Verdict::Failed:
      return 2;
    case Verdict::NotRun:
      return 3;
    case Verdict::NoResult:
      return 4;
  }
  ZANDREL_CHECK(false, "Verdict holds a value outside its enumeration");
  return 0;
}

// With test results: each stage's verdict, then the tests bound to it.
void write_verdicts(JsonWriter& w, const TraceReport& report, const RequirementTrace& entry,
                    const std::vector<std::string_view>& stage_names, const TestCases& cases) {
  // Both arrays have one slot per name in stage_names, so a slot's position is the stage index. A
  // stage the entry lacks gives verdict 0 and an empty list: with three stages and tests 0 and 2
  // bound to the second, the second array is [[],[0,2],[]].
  w.begin_array();
  for (const std::string_view stage : stage_names) {
    const auto trace = entry.stages.find(stage);
    w.number(verdict_code(trace == entry.stages.end() ? Verdict::None : trace->second.verdict));
  }
  w.end_array();
  w.begin_array();
  for (const std::string_view stage : stage_names) {
    w.begin_array();
    const auto trace = entry.stages.find(stage);
    if (trace != entry.stages.end()) {
      for (const uint32_t test : report.verification->tests_of(trace->second)) {
        w.number(cases.index_of(report.verification->tests[test]));
      }
    }
    w.end_array();
  }
  w.end_array();
}

void write_string_array(JsonWriter& w, std::string_view key,
                        const std::vector<std::string_view>& values) {
  w.key(key);
  w.begin_array();
  for (const std::string_view value : values) w.string(value);
  w.end_array();
}

// Writes one row per requirement: id, title, type index, priority rank, required stage indexes,
// evidence by stage and, with test results, the two arrays of write_verdicts. types and paths must
// be the lists already written to the data, and must hold every type and path of the report, since
// the lookups with at throw on one they lack.
void write_requirements(JsonWriter& w, const ReportContext& context,
                        const std::vector<std::string_view>& types,
                        const std::vector<std::string_view>& paths, const TestCases& cases) {
  const TraceReport& report = context.report;
  std::unordered_map<std::string_view, Priority> priorities;
  priorities.reserve(context.manifest.requirements.size());
  for (const Requirement& r : context.manifest.requirements) priorities.emplace(r.id, r.priority);
  std::vector<std::string_view> stage_names(report.all_stages.begin(), report.all_stages.end());
  const auto stage_index = positions(stage_names);
  const auto type_index = positions(types);
  const auto path_index = positions(paths);

  w.key("requirements");
  w.begin_array();
  for (const RequirementTrace& entry : report.requirements) {
    w.begin_array();
    w.string(entry.id);
    w.string(entry.title ? std::string_view(*entry.title) : "");
    if (entry.req_type) {
      w.number(type_index.at(*entry.req_type));
    } else {
      w.signed_number(-1);
    }
    const auto priority = priorities.find(entry.id);
    // An id the manifest does not hold is ranked as must.
    w.number(priority_rank(priority == priorities.end() ? Priority::Must : priority->second));
    w.begin_array();
    for (const std::string& stage : entry.required_stages) {
      const auto it = stage_index.find(stage);
      ZANDREL_CHECK(it != stage_index.end(), "required stages are stages of the manifest");
      w.number(it->second);
    }
    w.end_array();
    w.begin_array();
    // Goes over all stage names, not the entry's map, so a stage without evidence still takes an
    // empty slot and later ones keep their index.
    for (const std::string_view stage : stage_names) {
      w.begin_array();
      const auto trace = entry.stages.find(stage);
      if (trace != entry.stages.end()) {
        for (const Evidence& evidence : trace->second.evidence) {
          if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
            w.number(path_index.at(file->path));
            w.number(file->line);
          } else {
            w.string(std::get<ExternalEvidence>(evidence).url);
          }
        }
      }
      w.end_array();
    }
    w.end_array();
    if (report.verification) write_verdicts(w, report, entry, stage_names, cases);
    w.end_array();
  }
  w.end_array();
}

// The full statements of the requirements that have one, by their index;
// nothing when none has.
void write_texts(JsonWriter& w, const TraceReport& report) {
  bool any = false;
  for (size_t i = 0; i < report.requirements.size(); ++i) {
    const std::optional<std::string>& text = report.requirements[i].text;
    if (!text) continue;
    // The key is opened at the first text found, and closed below only if it was opened, so the
    // document has no empty "texts".
    if (!any) {
      w.key("texts");
      w.begin_array();
      any = true;
    }
    w.begin_array();
    w.number(i);
    w.string(*text);
    w.end_array();
  }
  if (any) w.end_array();
}

// With a lock: the stages that have evidence the tests do not fault, yet
// are not complete, because the requirement was reworded since the lock
// confirmed them, as [requirement index, stage index]; nothing when none.
void write_doubted(JsonWriter& w, const TraceReport& report) {
  if (!report.lock_compared) return;
  bool any = false;
  for (size_t i = 0; i < report.requirements.size(); ++i) {
    const StageMap& stages = report.requirements[i].stages;
    // s counts in all_stages, the order write_stages uses, so the pair can be read against the
    // stages array.
    for (size_t s = 0; s < report.all_stages.size(); ++s) {
      const auto it = stages.find(report.all_stages[s]);
      if (it == stages.end() || !is_in_doubt(it->second)) continue;
      if (!any) {
        w.key("doubted");
        w.begin_array();
        any = true;
      }
      w.begin_array();
      w.number(i);
      w.number(s);
      w.end_array();
    }
  }
  if (any) w.end_array();
}

// The result views the string inside text, so it must not be kept longer than that optional.
std::string_view or_empty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

// The gate's verdict as the page's data names it.
std::string_view verdict_name(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::Pass:
      return "pass";
    case GateVerdict::Fail:
      return "fail";
    case GateVerdict::ReportOnly:
      return "report only";
  }
  ZANDREL_CHECK(false, "GateVerdict holds a value outside its enumeration");
  return "";
}

// A finding with a file is shown there; one without (a missing stage) at
// the line of zandrel.toml declaring its requirement, which is what a
// reader must change.
void write_findings(JsonWriter& w, const ReportContext& context) {
  const std::vector<Finding>& findings = context.report.findings;
  const FindingLocator locator(context.manifest);
  w.key("findings");
  w.begin_array();
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    w.begin_array();
    w.string(f.code);
    w.number(priority_rank(f.severity));
    w.string(or_empty(f.requirement_id));
    w.string(or_empty(f.stage));
    if (f.path) {
      w.string(*f.path);
      w.number(f.line.value_or(0));
    } else {
      const FindingLocation location = locator.locate(f);
      w.string(location.path);
      w.number(location.line);
    }
    w.string(f.message);
    w.string(or_empty(f.criterion));
    w.string(or_empty(f.suggested_revision));
    // The flag is 0 both for a known finding and when no baseline flags are given; the summary's
    // "newFindings" is written only with flags, which tells the two apart.
    const bool is_new =
        context.new_findings && i < context.new_findings->size() && (*context.new_findings)[i];
    w.number(is_new ? 1 : 0);
    w.end_array();
  }
  w.end_array();
}

// The waiver register, only for a manifest with waivers: each stage a
// waiver names, by the indexes of its requirement and stage.
void write_waivers(JsonWriter& w, const TraceReport& report) {
  if (report.waivers.empty()) return;
  std::unordered_map<std::string_view, size_t> entry_index;
  for (size_t i = 0; i < report.requirements.size(); ++i) {
    entry_index.emplace(report.requirements[i].id, i);
  }
  std::vector<std::string_view> stage_names(report.all_stages.begin(), report.all_stages.end());
  const auto stage_index = positions(stage_names);
  w.key("waivers");
  w.begin_array();
  for (const StageWaiver& waiver : report.waivers) {
    w.begin_array();
    // Both lookups throw on a name they lack, so each waiver must name a requirement and a stage
    // that the report lists.
    w.number(entry_index.at(waiver.requirement_id));
    w.number(stage_index.at(waiver.stage));
    w.string(label(waiver.category));
    w.string(waiver.reason);
    w.string(waiver.approved_by);
    w.string(or_empty(waiver.url));
    w.string(waiver.expires ? calendar_date_text(*waiver.expires) : std::string());
    w.string(waiver_status_name(waiver.status));
    w.number(waiver.line);
    w.end_array();
  }
  w.end_array();
}

}  // namespace

// Replaces each character once in a single pass, so the ampersands it writes are not escaped
// again. Both kinds of quote are covered, which lets the result stand in a quoted attribute as
// well as in text.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string render_html_data(const ReportContext& context) {
  const TraceReport& report = context.report;
  const TraceSummary summary = report.summary();
  JsonWriter w = JsonWriter::compact_for_script();
  w.begin_object();
  w.key("format");
  w.number(1);
  w.key("title");
  w.string(context.title.empty() ? DEFAULT_TITLE : std::string_view(context.title));
  w.key("version");
  w.string(context.tool_version);
  if (context.revision) {
    w.key("commit");
    w.string(context.revision->commit);
    w.key("dirty");
    w.boolean(context.revision->dirty);
  }
  if (!context.link_template.empty()) {
    w.key("linkTemplate");
    w.string(context.link_template);
  }
  w.key("summary");
  w.begin_object();
  w.key("requirements");
  w.number(summary.requirement_count);
  w.key("complete");
  w.number(summary.complete_count);
  w.key("incomplete");
  w.number(summary.incomplete_count);
  w.key("findings");
  w.number(summary.finding_count);
  if (!report.waivers.empty()) {
    w.key("waived");
    w.number(summary.waived_count);
  }
  if (context.new_findings) {
    uint64_t fresh = 0;
    for (const bool flag : *context.new_findings) fresh += flag ? 1 : 0;
    w.key("newFindings");
    w.number(fresh);
  }
  if (context.verdict) {
    w.key("verdict");
    w.string(verdict_name(*context.verdict));
  }
  w.end_object();
  write_stages(w, context);
  // types and paths are built once here and used twice, for the lists themselves and for the
  // indexes in the rows; building them anew in a different order would make the indexes point at
  // wrong names.
  const std::vector<std::string_view> types = type_names(context);
  write_types(w, context, types);
  const std::vector<std::string_view> paths = evidence_paths(report);
  write_string_array(w, "paths", paths);
  // Built even without test results, as write_requirements takes it by reference; it is then empty
  // and is not written.
  const TestCases cases(report);
  if (report.verification) cases.write(w);
  write_requirements(w, context, types, paths, cases);
  write_texts(w, report);
  write_doubted(w, report);
  write_findings(w, context);
  write_waivers(w, report);
  w.end_object();
  return w.take();
}

// [impl->ZR-FORMAT-HTML-001]
std::string render_html(const ReportContext& context) {
  const std::string title =
      escape_html(context.title.empty() ? DEFAULT_TITLE : std::string_view(context.title));
  // The data goes in without escape_html, which would turn the quotes of the JSON into entities;
  // compact_for_script is the writer's form for this place.
  const std::string data = render_html_data(context);
  struct Piece {
    std::string_view marker;
    std::string_view text;
  };
  // In the order the skeleton holds them.
  const Piece pieces[] = {
      {"{{title}}", title},
      {"{{style}}", web_report_css()},
      {"{{data}}", data},
      {"{{model}}", web_report_model_js()},
      {"{{waivers}}", web_report_waivers_js()},
      {"{{script}}", web_report_js()},
  };
  const std::string_view skeleton = web_report_html();
  std::string page;
  page.reserve(skeleton.size() + title.size() + data.size() + web_report_css().size() +
               web_report_model_js().size() + web_report_waivers_js().size() +
               web_report_js().size());
  size_t done = 0;
  // Each search starts after the previous marker and looks only at the skeleton, so marker text
  // inside the title or the data is left alone. A marker that is missing or stands before an
  // earlier one fails the check.
  for (const Piece& piece : pieces) {
    const size_t at = skeleton.find(piece.marker, done);
    ZANDREL_CHECK(at != std::string_view::npos, "web/report.html holds every marker, in order");
    page.append(skeleton.substr(done, at - done));
    page.append(piece.text);
    done = at + piece.marker.size();
  }
  page.append(skeleton.substr(done));
  return page;
}

}  // namespace zandrel
