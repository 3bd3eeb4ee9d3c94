/*
 * Joins a diff with the trace report by path and line, so the two must spell paths alike. Building
 * a change set parses the diff first, then looks up the report's file evidence among the added
 * lines, compares the manifests if an earlier one is given, and reads tags out of the removed
 * lines. Finding evidence gaps is a separate, later step that takes those removed tags and the
 * report after the change.
 */
#include "change_set/change_set.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <variant>

#include "change_set/removed_evidence.h"
#include "git_diff/removed_lines.h"

namespace zandrel {

namespace {

bool is_touched(const TouchedLines& touched, const FileEvidence& evidence) {
  const auto it = touched.find(evidence.path);
  return it != touched.end() && it->second.contains(evidence.line);
}

}  // namespace

Result<ChangeSet, GitError> build_change_set(std::string_view diff,
                                             const std::optional<IdTitleMap>& before,
                                             const Manifest& manifest, const TraceReport& report,
                                             const StageSet& stages, const ScanOptions& options) {
  Result<TouchedLines, GitError> touched = parse_diff(diff);
  if (!touched.ok()) return touched.error();
  ChangeSet set;
  // Must come before the lookup below, which reads the lines from the set; the parse result is
  // moved from afterwards.
  set.touched = std::move(touched).value();
  set.touched_tags = touched_tags(report, set.touched);
  // Left unset without a base manifest, which differs from a comparison that found no change.
  if (before) set.requirement_changes = compare_manifests(*before, id_titles(manifest));
  set.removed_tags = removed_tags(removed_runs(diff), stages, options);
  return set;
}

std::vector<TouchedTag> touched_tags(const TraceReport& report, const TouchedLines& touched) {
  std::vector<TouchedTag> tags;
  for (const RequirementTrace& entry : report.requirements) {
    for (const auto& [stage, trace] : entry.stages) {
      for (const Evidence& evidence : trace.evidence) {
        const auto* file = std::get_if<FileEvidence>(&evidence);
        if (file != nullptr && is_touched(touched, *file)) {
          tags.push_back({entry.id, stage, file->path, file->line});
        }
      }
    }
  }
  return tags;
}

std::vector<RequirementTrace> keep_touched(const TraceReport& report, const TouchedLines& touched) {
  std::vector<RequirementTrace> kept = report.requirements;
  for (RequirementTrace& entry : kept) {
    for (auto& [stage, trace] : entry.stages) {
      std::erase_if(trace.evidence, [&](const Evidence& evidence) {
        const auto* file = std::get_if<FileEvidence>(&evidence);
        return file == nullptr || !is_touched(touched, *file);
      });
      // Completeness here means only that a touched tag is left: verdict and waiver keep their
      // values but no longer count, so a stage complete through a waiver alone turns incomplete.
      trace.complete = !trace.evidence.empty();
    }
  }
  return kept;
}

std::vector<EvidenceGap> evidence_gaps(const TraceReport& report,
                                       const std::vector<TouchedTag>& removed) {
  // The keys are views of the report's ids, so the map must not outlive it.
  std::map<std::string_view, const RequirementTrace*> by_id;
  for (const RequirementTrace& entry : report.requirements) by_id.emplace(entry.id, &entry);
  // Sorts and merges: two removed "impl" tags of one requirement give one gap.
  std::set<std::pair<std::string, std::string>> gaps;
  for (const TouchedTag& tag : removed) {
    const auto found = by_id.find(tag.requirement_id);
    if (found == by_id.end()) continue;  // the change removed the requirement too
    const RequirementTrace& entry = *found->second;
    if (std::find(entry.required_stages.begin(), entry.required_stages.end(), tag.stage) ==
        entry.required_stages.end()) {
      continue;
    }
    const auto stage = entry.stages.find(tag.stage);
    // Tests the evidence, not `complete`, so a waived stage without evidence is still a gap.
    if (stage == entry.stages.end() || stage->second.evidence.empty()) {
      gaps.emplace(tag.requirement_id, tag.stage);
    }
  }
  std::vector<EvidenceGap> out;
  for (const auto& [id, stage] : gaps) out.push_back({id, stage});
  return out;
}

// Matches by id alone: from {A: x, B: y} to {B: z, C: x}, C is added, B retitled from y to z and A
// removed, although A and C share a title.
RequirementChanges compare_manifests(const IdTitleMap& before, const IdTitleMap& after) {
  RequirementChanges changes;
  for (const auto& [id, title] : after) {
    const auto it = before.find(id);
    if (it == before.end()) {
      changes.added.push_back(id);
    } else if (it->second != title) {
      changes.retitled.push_back({id, it->second, title});
    }
  }
  for (const auto& [id, title] : before) {
    if (!after.contains(id)) changes.removed.push_back(id);
  }
  return changes;
}

}  // namespace zandrel
