/*
 * Keeps the table of report formats and the lookups over it. Each row pairs a function that
 * returns the whole document with one that hands it to a sink, and flags which context fields the
 * format reads. A caller finds a row by name and calls either function with a ReportContext; only
 * JSON is written in pieces, the others are built whole first.
 */
#include <optional>

#include "output/check_text.h"
#include "output/escaped_text.h"
#include "output/github.h"
#include "output/html.h"
#include "output/junit.h"
#include "output/markdown.h"
#include "output/output.h"
#include "output/sarif.h"
#include "zandrel/check.h"
#include "zandrel/output/formats.h"

namespace zandrel {

namespace {

// The listing is read by people and CI logs wherever it goes: its
// repository texts are escaped (a copy is made only when one needs it).
std::string render_text_format(const ReportContext& context) {
  // The copy is held in a local so that it outlives the rendering below, which takes it by
  // reference.
  const std::optional<TraceReport> escaped =
      needs_escaping(context.report) ? std::optional(escaped_report(context.report)) : std::nullopt;
  std::string text = render_check_text(escaped ? *escaped : context.report, context.new_findings);
  if (context.new_findings) {
    text += baseline_summary(*context.new_findings);
    // The verdict line is added only in a run against a baseline; without new_findings a verdict
    // set in the context is not printed.
    if (context.verdict) text += verdict_line(*context.verdict);
  }
  // Colour comes last, after the escaping, so the escaping never sees the colour codes.
  return context.colour ? colourise_listing(text) : text;
}

// The pointers refer to the report's own entries, so the report must outlive the vector and its
// requirements must not be resized meanwhile.
std::vector<const RequirementTrace*> all_entries(const TraceReport& report) {
  std::vector<const RequirementTrace*> entries;
  entries.reserve(report.requirements.size());
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  return entries;
}

std::string render_json_format(const ReportContext& context) {
  std::string document = render_json(context.report, all_entries(context.report));
  document += '\n';  // in the room render_json leaves for it
  return document;
}

void write_json_format(const ReportContext& context, const TextSink& sink) {
  write_json(context.report, all_entries(context.report), sink);
  // Keeps the streamed bytes equal to those of render_json_format, which ends with the same line
  // feed.
  sink("\n");
}

// The `write` of a format that builds its document whole.
template <std::string (*Render)(const ReportContext&)>
void write_whole(const ReportContext& context, const TextSink& sink) {
  sink(Render(context));
}

// The row order is the order in which names are listed, and the flags are positional, so a new one
// must be added at the same place in every row.
constexpr ReportFormat FORMATS[] = {
    // name, render, write, listing, shows_revision, reads_title, reads_link_template
    {"text", render_text_format, write_whole<render_text_format>, true, false, false, false},
    {"json", render_json_format, write_json_format, false, false, false, false},
    {"sarif", render_sarif, write_whole<render_sarif>, false, false, false, false},
    {"github", render_github, write_whole<render_github>, false, false, false, false},
    {"junit", render_junit, write_whole<render_junit>, false, false, false, false},
    {"markdown", render_markdown, write_whole<render_markdown>, false, false, true, false},
    {"html", render_html, write_whole<render_html>, false, true, true, true},
};

}  // namespace

std::span<const ReportFormat> report_formats() { return FORMATS; }

std::vector<std::string> report_format_names() {
  std::vector<std::string> names;
  for (const ReportFormat& format : FORMATS) names.emplace_back(format.name);
  return names;
}

bool reads_field(const ReportFormat& format, ContextField field) {
  switch (field) {
    case ContextField::TITLE:
      return format.reads_title;
    case ContextField::LINK_TEMPLATE:
      return format.reads_link_template;
  }
  // Reached only by a value outside the cases above, as each of them returns.
  fatal_invariant("unknown ContextField value", __FILE__, __LINE__);
}

// With the present table, TITLE gives markdown and html, and LINK_TEMPLATE gives html alone.
std::vector<std::string> report_formats_reading(ContextField field) {
  std::vector<std::string> names;
  for (const ReportFormat& format : FORMATS) {
    if (reads_field(format, field)) names.emplace_back(format.name);
  }
  return names;
}

// The match is exact, including case, and the pointer stays valid for the whole run because the
// table is static. An unknown name gives null, which the caller has to test.
const ReportFormat* find_report_format(std::string_view name) {
  for (const ReportFormat& format : FORMATS) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

}  // namespace zandrel
