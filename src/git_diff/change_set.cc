/*
 * Relates a trace report to the lines a diff touched, and compares two manifests by id.
 * touched_tags lists the file evidence on touched lines, while keep_touched returns a copy of the
 * requirements reduced to that evidence; both rely on is_touched. compare_manifests works on maps
 * such as id_titles builds.
 */
#include "git_diff/change_set.h"

#include <variant>

namespace zandrel {

namespace {

bool is_touched(const TouchedLines& touched, const FileEvidence& evidence) {
  const auto it = touched.find(evidence.path);
  return it != touched.end() && it->second.contains(evidence.line);
}

}  // namespace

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
        // Evidence that is not a FileEvidence has no line to match, so it is dropped too.
        return file == nullptr || !is_touched(touched, *file);
      });
      // Recomputed from what remains: a stage left without touched evidence becomes incomplete,
      // whatever the report said.
      trace.complete = !trace.evidence.empty();
    }
  }
  return kept;
}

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
  // Removed ids are absent from after, so the first loop cannot see them.
  for (const auto& [id, title] : before) {
    if (!after.contains(id)) changes.removed.push_back(id);
  }
  return changes;
}

IdTitleMap id_titles(const Manifest& manifest) {
  IdTitleMap map;
  for (const Requirement& requirement : manifest.requirements) {
    // A missing title is stored as empty, so a change between no title and an empty one does not
    // count as a retitling.
    map.emplace(requirement.id, requirement.title.value_or(""));
  }
  return map;
}

}  // namespace zandrel
