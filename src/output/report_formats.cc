#include "output/report_formats.h"

#include "output/check_text.h"
#include "output/github.h"
#include "output/html.h"
#include "output/junit.h"
#include "output/markdown.h"
#include "output/output.h"
#include "output/sarif.h"

namespace zandrel {

namespace {

std::string render_text_format(const ReportContext& context) {
  std::string text = render_check_text(context.report);
  if (context.new_findings) text += baseline_summary(*context.new_findings);
  return context.colour ? colourise_listing(text) : text;
}

std::string render_json_format(const ReportContext& context) {
  std::vector<const RequirementTrace*> entries;
  entries.reserve(context.report.requirements.size());
  for (const RequirementTrace& entry : context.report.requirements) entries.push_back(&entry);
  std::string document = render_json(context.report, entries);
  document += '\n';
  return document;
}

constexpr ReportFormat FORMATS[] = {
    {"text", render_text_format},
    {"json", render_json_format},
    {"sarif", render_sarif},
    {"github", render_github},
    {"junit", render_junit},
    {"markdown", render_markdown},
    {"html", render_html},
};

}  // namespace

std::span<const ReportFormat> report_formats() { return FORMATS; }

std::vector<std::string> report_format_names() {
  std::vector<std::string> names;
  for (const ReportFormat& format : FORMATS) names.emplace_back(format.name);
  return names;
}

const ReportFormat* find_report_format(std::string_view name) {
  for (const ReportFormat& format : FORMATS) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

}  // namespace zandrel
