/*
 * Builds the text listing of a check, the lines that can follow it, and a coloured form of it.
 * Findings are first grouped by requirement, then the blocks are written in the report's
 * requirement order, followed by the leftover findings and the summary. Colouring works on
 * finished text, line by line, and knows markers only by their spelling, so a marker changed in
 * the listing must change in its table too.
 */
#include "output/check_text.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output/output.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

constexpr std::string_view GREEN = "\x1b[32m";
constexpr std::string_view RED = "\x1b[31m";
constexpr std::string_view YELLOW = "\x1b[33m";
constexpr std::string_view DIM = "\x1b[2m";
// Ends colour and dimming alike, so one sequence closes every painted piece.
constexpr std::string_view RESET = "\x1b[0m";

}  // namespace

// [impl->ZR-FORMAT-TEXT-001]
std::string render_check_text(const TraceReport& report,
                              const std::optional<std::vector<bool>>& new_findings) {
  // The grouping loop indexes the flags by finding number and relies on equal sizes.
  ZANDREL_CHECK(!new_findings || new_findings->size() == report.findings.size(),
                "one baseline flag per finding");
  // The findings of each requirement, with their flags, in report order.
  struct Group {
    // Points into `report.findings`, and runs parallel to `new_flags`: both must be appended to
    // together.
    std::vector<const Finding*> findings;
    std::vector<bool> new_flags;
  };
  // The keys are views of strings held by the report. The map serves lookups only; its own order
  // never reaches the output.
  std::unordered_map<std::string_view, Group> by_requirement;
  std::unordered_set<std::string_view> ids;
  // Must be complete before the grouping: a finding that names an undeclared requirement has no
  // block to appear in, so it has to go to `other`.
  for (const RequirementTrace& entry : report.requirements) ids.insert(entry.id);
  Group other;
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& finding = report.findings[i];
    Group& group = finding.requirement_id && ids.contains(*finding.requirement_id)
                       ? by_requirement[*finding.requirement_id]
                       : other;
    group.findings.push_back(&finding);
    // Without a baseline each flag is false, so no finding is marked as new.
    group.new_flags.push_back(new_findings && (*new_findings)[i]);
  }
  std::string out;
  // Stands in for requirements that have no findings.
  const Group none;
  for (const RequirementTrace& entry : report.requirements) {
    const auto it = by_requirement.find(entry.id);
    const Group& group = it == by_requirement.end() ? none : it->second;
    out += render_requirement_text(entry, group.findings, report.all_stages, group.new_flags,
                                   waivers_of(report, entry.id));
    out += '\n';
  }
  if (!other.findings.empty()) {
    out += "other findings:\n";
    for (size_t i = 0; i < other.findings.size(); ++i) {
      out += "  ";
      out += finding_text(*other.findings[i], other.new_flags[i]);
      out += '\n';
    }
    out += '\n';
  }
  const TraceSummary s = report.summary();
  out += std::to_string(s.requirement_count) + " requirement(s), " +
         std::to_string(s.complete_count) + " complete, " + std::to_string(s.incomplete_count) +
         " incomplete, " + std::to_string(s.finding_count) + " finding(s)";
  // The waived count appears only when the report has waivers, even if that count is zero.
  if (!report.waivers.empty()) out += ", " + std::to_string(s.waived_count) + " stage(s) waived";
  out += '\n';
  return out;
}

std::string baseline_summary(const std::vector<bool>& new_findings) {
  size_t fresh = 0;
  for (bool flag : new_findings) fresh += flag ? 1 : 0;
  return std::to_string(fresh) + " of " + std::to_string(new_findings.size()) +
         " finding(s) new since the baseline\n";
}

std::string verdict_line(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::Pass:
      return "verdict: pass\n";
    case GateVerdict::Fail:
      return "verdict: fail\n";
    case GateVerdict::ReportOnly:
      return "verdict: report only\n";
  }
  ZANDREL_CHECK(false, "GateVerdict holds a value outside its enumeration");
  return "";
}

std::string colourise_listing(std::string_view plain) {
  // No marker is a prefix of another, so the order of the entries does not matter.
  static constexpr std::pair<std::string_view, std::string_view> PAINT[] = {
      {"[OK]", GREEN}, {"[--]", RED},        {"[WV]", YELLOW},
      {"[must]", RED}, {"[should]", YELLOW}, {"[could]", YELLOW},
  };
  std::string out;
  out.reserve(plain.size() + plain.size() / 8);
  size_t start = 0;
  while (start < plain.size()) {
    size_t end = plain.find('\n', start);
    // `end` lies past the newline, or at the end of the text when the last line has none.
    end = end == std::string_view::npos ? plain.size() : end + 1;
    std::string_view line = plain.substr(start, end - start);
    const size_t indent = line.find_first_not_of(' ');
    bool painted = false;
    const std::string_view content = line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
    // Must run before the marker loop, which would paint the same "[--]" red. `content` lacks the
    // newline, so the suffix can match and RESET lands before the line break.
    if (indent != std::string_view::npos && indent > 0 &&
        content.substr(indent).starts_with("[--] ") && content.ends_with(" (not required)")) {
      // A gap nobody asked to fill is not a failure: shown quietly.
      out.append(line.substr(0, indent)).append(DIM).append(content.substr(indent)).append(RESET);
      out.append(line.substr(content.size()));
      painted = true;
    }
    // Unindented lines, such as the summary, are never painted, even if they begin with a marker.
    if (!painted && indent != std::string_view::npos && indent > 0) {
      for (const auto& [marker, colour] : PAINT) {
        if (line.substr(indent).starts_with(marker)) {
          // Only the marker is coloured: in "  [OK] qc" the indent and " qc" are copied unchanged.
          out.append(line.substr(0, indent)).append(colour).append(marker).append(RESET);
          out.append(line.substr(indent + marker.size()));
          painted = true;
          break;
        }
      }
    }
    if (!painted) out.append(line);
    start = end;
  }
  return out;
}

}  // namespace zandrel
