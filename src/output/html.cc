#include "output/html.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "output/json_writer.h"
#include "output/web_assets.h"
#include "vocabulary/stages.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

constexpr std::string_view DEFAULT_TITLE = "zandrel report";

// A JSON string with the minimal escapes and "<" as \u003c, appended to `out`.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  char buf[6];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != '<') continue;  // most bytes
    const std::string_view escape = c == '<' ? std::string_view("\\u003c") : json_escape(c, buf);
    out.append(text.substr(run, i - run));
    out += escape;
    run = i + 1;
  }
  out.append(text.substr(run));
  out += '"';
}

void append_number(std::string& out, uint64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void append_key(std::string& out, std::string_view key) {
  out += ',';
  append_string(out, key);
  out += ':';
}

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
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  return index;
}

void append_stages(std::string& out, const ReportContext& context) {
  std::unordered_map<std::string_view, std::string_view> custom;
  for (const CustomStage& stage : context.manifest.custom_stages) {
    custom.emplace(stage.name, stage.description ? std::string_view(*stage.description) : "");
  }
  append_key(out, "stages");
  out += '[';
  for (size_t i = 0; i < context.report.all_stages.size(); ++i) {
    const std::string& name = context.report.all_stages[i];
    std::string_view description = builtin_stage_description(name);
    if (const auto it = custom.find(name); it != custom.end()) description = it->second;
    if (i > 0) out += ',';
    out += '[';
    append_string(out, name);
    out += ',';
    append_string(out, description);
    out += ']';
  }
  out += ']';
}

// The declared types first (their order in the manifest), then any other
// type a requirement names.
std::vector<std::string_view> type_names(const ReportContext& context) {
  std::vector<std::string_view> names;
  for (const RequirementType& type : context.manifest.types) names.push_back(type.name);
  std::unordered_map<std::string_view, size_t> known = positions(names);
  for (const RequirementTrace& entry : context.report.requirements) {
    if (entry.req_type && known.emplace(*entry.req_type, names.size()).second) {
      names.push_back(*entry.req_type);
    }
  }
  return names;
}

void append_types(std::string& out, const ReportContext& context,
                  const std::vector<std::string_view>& names) {
  std::unordered_map<std::string_view, std::string_view> descriptions;
  for (const RequirementType& type : context.manifest.types) {
    if (type.description) descriptions.emplace(type.name, *type.description);
  }
  append_key(out, "types");
  out += '[';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    append_string(out, names[i]);
    out += ',';
    const auto it = descriptions.find(names[i]);
    append_string(out, it == descriptions.end() ? std::string_view() : it->second);
    out += ']';
  }
  out += ']';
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

void append_string_array(std::string& out, std::string_view key,
                         const std::vector<std::string_view>& values) {
  append_key(out, key);
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    append_string(out, values[i]);
  }
  out += ']';
}

void append_requirements(std::string& out, const ReportContext& context,
                         const std::vector<std::string_view>& types,
                         const std::vector<std::string_view>& paths) {
  const TraceReport& report = context.report;
  std::unordered_map<std::string_view, Priority> priorities;
  priorities.reserve(context.manifest.requirements.size());
  for (const Requirement& r : context.manifest.requirements) priorities.emplace(r.id, r.priority);
  std::vector<std::string_view> stage_names(report.all_stages.begin(), report.all_stages.end());
  const auto stage_index = positions(stage_names);
  const auto type_index = positions(types);
  const auto path_index = positions(paths);

  append_key(out, "requirements");
  out += '[';
  for (size_t r = 0; r < report.requirements.size(); ++r) {
    const RequirementTrace& entry = report.requirements[r];
    if (r > 0) out += ',';
    out += '[';
    append_string(out, entry.id);
    out += ',';
    append_string(out, entry.title ? std::string_view(*entry.title) : "");
    out += ',';
    if (entry.req_type) {
      append_number(out, type_index.at(*entry.req_type));
    } else {
      out += "-1";
    }
    out += ',';
    const auto priority = priorities.find(entry.id);
    append_number(out,
                  priority_rank(priority == priorities.end() ? Priority::Must : priority->second));
    out += ",[";
    bool first = true;
    for (const std::string& stage : entry.required_stages) {
      const auto it = stage_index.find(stage);
      ZANDREL_CHECK(it != stage_index.end(), "required stages are stages of the manifest");
      if (!first) out += ',';
      first = false;
      append_number(out, it->second);
    }
    out += "],[";
    for (size_t s = 0; s < stage_names.size(); ++s) {
      if (s > 0) out += ',';
      out += '[';
      const auto trace = entry.stages.find(stage_names[s]);
      if (trace != entry.stages.end()) {
        bool first_evidence = true;
        for (const Evidence& evidence : trace->second.evidence) {
          if (!first_evidence) out += ',';
          first_evidence = false;
          if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
            append_number(out, path_index.at(file->path));
            out += ',';
            append_number(out, file->line);
          } else {
            append_string(out, std::get<ExternalEvidence>(evidence).url);
          }
        }
      }
      out += ']';
    }
    out += "]]";
  }
  out += ']';
}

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

void append_findings(std::string& out, const ReportContext& context) {
  const std::vector<Finding>& findings = context.report.findings;
  append_key(out, "findings");
  out += '[';
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    if (i > 0) out += ',';
    out += '[';
    append_string(out, f.code);
    out += ',';
    append_number(out, priority_rank(f.severity));
    for (const auto* text : {&f.requirement_id, &f.stage, &f.path}) {
      out += ',';
      append_string(out, or_empty(*text));
    }
    out += ',';
    append_number(out, f.line.value_or(0));
    out += ',';
    append_string(out, f.message);
    out += ',';
    append_string(out, or_empty(f.criterion));
    out += ',';
    append_string(out, or_empty(f.suggested_revision));
    out += ',';
    const bool is_new =
        context.new_findings && i < context.new_findings->size() && (*context.new_findings)[i];
    out += is_new ? '1' : '0';
    out += ']';
  }
  out += ']';
}

}  // namespace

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
  std::string out = "{\"format\":1";
  append_key(out, "title");
  append_string(out, context.title.empty() ? DEFAULT_TITLE : std::string_view(context.title));
  append_key(out, "version");
  append_string(out, context.tool_version);
  if (context.revision) {
    append_key(out, "commit");
    append_string(out, context.revision->commit);
    append_key(out, "dirty");
    out += context.revision->dirty ? "true" : "false";
  }
  if (!context.link_template.empty()) {
    append_key(out, "linkTemplate");
    append_string(out, context.link_template);
  }
  append_key(out, "summary");
  out += "{\"requirements\":";
  append_number(out, summary.requirement_count);
  out += ",\"complete\":";
  append_number(out, summary.complete_count);
  out += ",\"incomplete\":";
  append_number(out, summary.incomplete_count);
  out += ",\"findings\":";
  append_number(out, summary.finding_count);
  if (context.new_findings) {
    uint64_t fresh = 0;
    for (const bool flag : *context.new_findings) fresh += flag ? 1 : 0;
    out += ",\"newFindings\":";
    append_number(out, fresh);
  }
  if (context.verdict) {
    out += ",\"verdict\":";
    append_string(out, verdict_name(*context.verdict));
  }
  out += '}';
  append_stages(out, context);
  const std::vector<std::string_view> types = type_names(context);
  append_types(out, context, types);
  const std::vector<std::string_view> paths = evidence_paths(report);
  append_string_array(out, "paths", paths);
  append_requirements(out, context, types, paths);
  append_findings(out, context);
  out += '}';
  return out;
}

std::string render_html(const ReportContext& context) {
  const std::string title =
      escape_html(context.title.empty() ? DEFAULT_TITLE : std::string_view(context.title));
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
      {"{{script}}", web_report_js()},
  };
  const std::string_view skeleton = web_report_html();
  std::string page;
  page.reserve(skeleton.size() + title.size() + data.size() + web_report_css().size() +
               web_report_model_js().size() + web_report_js().size());
  size_t done = 0;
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
