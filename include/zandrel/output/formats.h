// The formats `zandrel check` renders its report in, as one table: each row
// names a format, the renderer that writes the whole document for it, and
// what a caller must know to fill its context. Adding a format is a
// renderer and a row in report_formats.cc.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/finding.h"
#include "zandrel/manifest.h"
#include "zandrel/text_sink.h"
#include "zandrel/trace.h"

namespace zandrel {

// The commit a report was made on, when the root is in a git work tree.
struct SourceRevision {
  std::string commit;  // full object name
  bool dirty = false;  // the work tree had changes
};

// What the gate (--fail-on, --baseline) made of a run: it fails the build,
// it lets it pass, or it fails nothing whatever was found (--fail-on never).
enum class GateVerdict { Pass, Fail, ReportOnly };

// What a renderer may draw on besides the report itself. Only `report`,
// `manifest` and `tool_version` are always set; each renderer says which of
// the rest it uses.
struct ReportContext {
  const TraceReport& report;
  const Manifest& manifest;       // the manifest the report was built from
  std::string_view tool_version;  // e.g. "0.1.0"
  bool colour = false;            // paint the listings for a terminal
  // Set when the run compares against a baseline: one flag per finding of
  // `report.findings`, in order, true when the baseline does not hold it.
  std::optional<std::vector<bool>> new_findings = std::nullopt;
  std::string title = "";          // the repository's name, for headings
  std::string link_template = "";  // "{path}"/"{line}" URL of a source host, or ""
  std::optional<SourceRevision> revision = std::nullopt;  // absent outside a git work tree
  // The gate's verdict, for the formats that tell one: set when the run
  // compares against a baseline or fails on nothing (--fail-on never);
  // otherwise each such format judges by the findings, as it always has.
  std::optional<GateVerdict> verdict = std::nullopt;
  // Set with `new_findings`: the baseline file as the command line names it,
  // and the findings it holds that the run no longer has, in its order.
  std::string baseline_name = "";
  std::vector<FindingKey> fixed_findings = {};
};

struct ReportFormat {
  std::string_view name;  // as given to --format
  std::string (*render)(const ReportContext& context);
  // The same bytes as `render`, handed to `sink` in pieces as they are
  // written: a format that can stream its document never holds it whole;
  // the others pass it in one piece.
  void (*write)(const ReportContext& context, const TextSink& sink);
  // The listing for people and logs: the one format that colours its text
  // for a terminal (ReportContext::colour).
  bool listing = false;
  // Worth finding ReportContext::revision for, which costs a caller a git
  // run or two: the format is made to show it. (A format may show it when
  // set without being worth the runs alone, as the Markdown summary does.)
  bool shows_revision = false;
  // Reads ReportContext::title (--title) and ReportContext::link_template
  // (--link-template): a caller may warn when an option given is read by no
  // format it writes.
  bool reads_title = false;
  bool reads_link_template = false;
};

// Every format, in the order help texts list them.
ZANDREL_EXPORT std::span<const ReportFormat> report_formats();

// The names of `report_formats()`, in order.
ZANDREL_EXPORT std::vector<std::string> report_format_names();

// A part of ReportContext that a caller fills from its user's wishes and
// that only some formats read.
enum class ContextField { TITLE, LINK_TEMPLATE };

// True when `format` reads `field`. Cannot fail.
ZANDREL_EXPORT bool reads_field(const ReportFormat& format, ContextField field);

// The names of the formats that read `field`, in the order of
// `report_formats()`. Cannot fail.
ZANDREL_EXPORT std::vector<std::string> report_formats_reading(ContextField field);

// The format named `name`, or nullptr when there is none.
ZANDREL_EXPORT const ReportFormat* find_report_format(std::string_view name);

}  // namespace zandrel
