/*
 * Derives from the trace entries which required stages lack evidence, which have evidence in
 * doubt, and which findings name a declared requirement. No stage lands in both lists: missing
 * needs empty evidence, doubt needs some.
 */
#include "output/report_facts.h"

namespace zandrel {

std::vector<std::string_view> missing_stages(const RequirementTrace& entry) {
  std::vector<std::string_view> missing;
  std::unordered_set<std::string_view> seen;
  for (const std::string& stage : entry.required_stages) {
    // A stage required twice is reported once: impl, unit, impl is looked at as impl, unit.
    if (!seen.insert(stage).second) continue;
    const auto it = entry.stages.find(stage);
    // A stage with a test verdict, or with evidence held in doubt by a lock,
    // has evidence: its findings tell what falls short.
    if (it == entry.stages.end() || (!it->second.complete && it->second.verdict == Verdict::None &&
                                     it->second.evidence.empty())) {
      missing.push_back(stage);
    }
  }
  return missing;
}

bool is_in_doubt(const StageTrace& stage) {
  // A failed or skipped test already explains the incomplete stage, so only no verdict or a passed
  // one counts as doubt.
  return !stage.complete && !stage.evidence.empty() &&
         (stage.verdict == Verdict::None || stage.verdict == Verdict::Passed);
}

std::vector<std::string_view> doubted_stages(const RequirementTrace& entry) {
  std::vector<std::string_view> doubted;
  std::unordered_set<std::string_view> seen;
  for (const std::string& stage : entry.required_stages) {
    if (!seen.insert(stage).second) continue;
    const auto it = entry.stages.find(stage);
    if (it == entry.stages.end()) continue;
    if (is_in_doubt(it->second)) doubted.push_back(stage);
  }
  return doubted;
}

std::unordered_set<std::string_view> entry_ids(const TraceReport& report) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(report.requirements.size());
  for (const RequirementTrace& entry : report.requirements) ids.insert(entry.id);
  return ids;
}

bool belongs_to_entry(const Finding& finding, const std::unordered_set<std::string_view>& ids) {
  // The presence test comes first because dereferencing an empty optional is undefined; a finding
  // without a requirement belongs to no entry.
  return finding.requirement_id && ids.contains(*finding.requirement_id);
}

}  // namespace zandrel
