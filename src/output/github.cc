/*
 * Writes the findings as workflow command lines, one pass over the report per severity, then the
 * baseline note and the counts. Each finding gets its file and line from a FindingLocator built
 * once for the call, and its level from command_for. Text is cleaned of control characters first
 * and escaped second, with a stricter escaping for property values than for the message.
 */
#include "output/github.h"

#include "common/stream_text.h"
#include "output/finding_location.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

std::string_view command_for(Priority severity) {
  switch (severity) {
    case Priority::Must:
      return "error";
    case Priority::Should:
      return "warning";
    case Priority::Could:
      return "notice";
  }
  ZANDREL_CHECK(false, "Priority holds a value outside its enumeration");
  return "";
}

// The annotation's heading: the code, then the requirement, criterion and
// stage as the text listing names them.
std::string title_of(const Finding& finding) {
  std::string title = finding.code;
  if (finding.requirement_id) {
    title += ' ';
    title += *finding.requirement_id;
  }
  if (finding.criterion) {
    title += " criterion=";
    title += *finding.criterion;
  }
  if (finding.stage) {
    title += " stage=";
    title += *finding.stage;
  }
  return title;
}

// Works in one pass over the input, so a "%" it writes itself is not escaped again, while a "%0A"
// already in the text becomes "%250A" and is shown as typed. With property set, ":" and "," are
// escaped too, since they delimit the properties of a command.
std::string escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string escape_workflow_data(std::string_view text) { return escape(text, false); }

std::string escape_workflow_property(std::string_view text) { return escape(text, true); }

// [impl->ZR-FORMAT-GITHUB-001]
std::string render_github(const ReportContext& context) {
  const FindingLocator locator(context.manifest);
  const std::vector<Finding>& findings = context.report.findings;
  // is_known indexes the flags by finding position, so the sizes must agree before it is used.
  ZANDREL_CHECK(!context.new_findings || context.new_findings->size() == findings.size(),
                "one baseline flag per finding");
  const auto is_known = [&](size_t i) {
    return context.new_findings && !(*context.new_findings)[i];
  };
  std::string out;
  // Three passes keep report order inside each group: severities should, must, should come out as
  // findings 1, 0, 2.
  for (Priority severity : {Priority::Must, Priority::Should, Priority::Could}) {
    for (size_t i = 0; i < findings.size(); ++i) {
      const Finding& finding = findings[i];
      if (finding.severity != severity || is_known(i)) continue;
      const FindingLocation location = locator.locate(finding);
      out += "::";
      out += command_for(severity);
      out += " file=";
      out += escape_workflow_property(stream_text_keeping_line_breaks(location.path));
      out += ",line=";
      out += std::to_string(location.line);
      out += ",title=";
      out += escape_workflow_property(stream_text_keeping_line_breaks(title_of(finding)));
      out += "::";
      out += escape_workflow_data(stream_text_keeping_line_breaks(finding.message));
      out += '\n';
    }
  }
  size_t known = 0;
  for (size_t i = 0; i < findings.size(); ++i) known += is_known(i) ? 1 : 0;
  if (known > 0) {
    out +=
        "::notice::" + std::to_string(known) + " known finding(s) in the baseline are not shown\n";
  }
  // The summary is taken from the report without the baseline flags, so the counts are not
  // narrowed to the new findings.
  const TraceSummary s = context.report.summary();
  out += std::to_string(s.requirement_count) + " requirement(s), " +
         std::to_string(s.complete_count) + " complete, " + std::to_string(s.incomplete_count) +
         " incomplete, " + std::to_string(s.finding_count) + " finding(s)";
  if (!context.report.waivers.empty())
    out += ", " + std::to_string(s.waived_count) + " stage(s) waived";
  out += '\n';
  return out;
}

}  // namespace zandrel
