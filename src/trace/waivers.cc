/*
 * Turns each stage named by a manifest waiver into one row on the report, then judges that row
 * against the stage it covers. An active waiver completes its stage and takes away the "missing"
 * finding; an expired or unneeded one adds a finding of its own instead. The status is written to
 * both the row and the stage. Judging reads the stages' evidence and verdicts, so verdicts must be
 * on the report beforehand.
 */
#include "zandrel/waivers.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zandrel/check.h"

namespace zandrel {

// None, like a value outside the enum, gives an empty string.
std::string_view waiver_status_name(WaiverStatus status) {
  switch (status) {
    case WaiverStatus::Active:
      return "active";
    case WaiverStatus::Expired:
      return "expired";
    case WaiverStatus::Unneeded:
      return "unneeded";
    case WaiverStatus::Stale:
      return "stale";
    case WaiverStatus::None:
      break;
  }
  return "";
}

namespace {

Finding waiver_finding(const StageWaiver& waiver, std::string_view code, Priority severity,
                       std::string message) {
  Finding f;
  f.code = code;
  f.severity = severity;
  f.requirement_id = waiver.requirement_id;
  f.stage = waiver.stage;
  f.path = std::string(MANIFEST_FILE_NAME);
  if (waiver.line != 0) f.line = waiver.line;
  f.message = std::move(message);
  return f;
}

bool is_required(const RequirementTrace& entry, std::string_view stage) {
  return std::find(entry.required_stages.begin(), entry.required_stages.end(), stage) !=
         entry.required_stages.end();
}

}  // namespace

// [impl->ZR-WAIVER-001]
TraceReport apply_waivers(TraceReport report, const Manifest& manifest, CalendarDate today) {
  if (manifest.waivers.empty()) return report;
  std::unordered_map<std::string_view, Priority> priority_of;
  for (const Requirement& requirement : manifest.requirements) {
    // The keys are views into the manifest's strings; for a repeated id the first priority is
    // kept.
    priority_of.emplace(requirement.id, requirement.priority);
  }
  for (const Waiver& waiver : manifest.waivers) {
    for (const std::string& stage : waiver.stages) {
      // A waiver of two stages gives two rows. Active is provisional: the loop below sets the
      // final status.
      report.waivers.push_back(StageWaiver{waiver.requirement, stage, waiver.category,
                                           waiver.reason, waiver.approved_by, waiver.url,
                                           waiver.expires, waiver.line, WaiverStatus::Active});
    }
  }
  std::sort(report.waivers.begin(), report.waivers.end(),
            [](const StageWaiver& a, const StageWaiver& b) {
              return std::tie(a.requirement_id, a.stage) < std::tie(b.requirement_id, b.stage);
            });

  std::vector<Finding> added;
  // Holds views into the strings of report.waivers, so those rows must not be moved or resized
  // until the findings are filtered.
  std::set<std::pair<std::string_view, std::string_view>> now_complete;
  for (StageWaiver& waiver : report.waivers) {
    // The binary search needs report.requirements sorted by id.
    const auto entry = std::lower_bound(
        report.requirements.begin(), report.requirements.end(), waiver.requirement_id,
        [](const RequirementTrace& e, const std::string& id) { return e.id < id; });
    ZANDREL_CHECK(entry != report.requirements.end() && entry->id == waiver.requirement_id,
                  "waivers: a waiver names a requirement the report lacks");
    StageTrace& stage = entry->stages.at(waiver.stage);
    const auto priority = priority_of.find(entry->id);
    const Priority severity = priority == priority_of.end() ? Priority::Must : priority->second;
    // The order of the cases matters: an expired waiver on a stage that has evidence is reported
    // as unneeded, not expired. The expiry day itself still counts: a waiver ending on the 10th is
    // active that day and expired on the 11th.
    if (!stage.evidence.empty() || stage.verdict != Verdict::None) {
      waiver.status = WaiverStatus::Unneeded;
      added.push_back(waiver_finding(waiver, CODE_WAIVER_UNNEEDED, Priority::Could,
                                     "Waiver is not needed: the stage has evidence of its own"));
    } else if (!is_required(*entry, waiver.stage)) {
      waiver.status = WaiverStatus::Unneeded;
      added.push_back(waiver_finding(waiver, CODE_WAIVER_UNNEEDED, Priority::Could,
                                     "Waiver is not needed: the stage is not required"));
    } else if (waiver.expires && *waiver.expires < today) {
      waiver.status = WaiverStatus::Expired;
      added.push_back(waiver_finding(waiver, CODE_WAIVER_EXPIRED, severity,
                                     "Waiver expired on " + calendar_date_text(*waiver.expires) +
                                         ": the stage counts as missing again"));
    } else {
      // The verdict stays None; only completeness changes.
      waiver.status = WaiverStatus::Active;
      stage.complete = true;
      now_complete.emplace(waiver.requirement_id, waiver.stage);
    }
    stage.waiver = waiver.status;
  }

  // An expired waiver's stage is not in now_complete, so its "missing" finding stays beside the
  // new one.
  std::erase_if(report.findings, [&](const Finding& f) {
    return f.code == CODE_MISSING_STAGE && f.requirement_id && f.stage &&
           now_complete.contains({*f.requirement_id, *f.stage});
  });
  report.findings.insert(report.findings.end(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
  std::stable_sort(report.findings.begin(), report.findings.end(), finding_less);
  return report;
}

}  // namespace zandrel
