// The requirements a change rewords: those whose fingerprint (id, title and
// text in canonical form) differs between two manifests, or between a
// manifest and its lock, with the evidence sites each puts in doubt.
#include <algorithm>
#include <map>
#include <utility>

#include "change_set/change_set.h"
#include "manifest/requirement_titles.h"
#include "zandrel/lock_comparison.h"

namespace zandrel {
namespace {

Wording wording_of(const Requirement& requirement) {
  return Wording{requirement.title, requirement.text};
}

}  // namespace

// Reads the text twice: once through id_title_pairs for its verdict and error message, then again
// for the requirement texts, which that map does not carry. The result is in ascending id order,
// not manifest order.
Result<std::vector<Requirement>, GitError> requirement_wordings(std::string_view manifest_text) {
  // The ids and titles are read as id_title_pairs reads them, so that a
  // text it refuses is refused with its message.
  Result<IdTitleMap, GitError> pairs = id_title_pairs(manifest_text);
  if (!pairs.ok()) return pairs.error();
  auto entries = parse_requirement_titles(manifest_text);
  ZANDREL_CHECK(entries.ok(), "a text id_title_pairs reads is read here too");
  // A repeated id keeps its last entry, the same choice id_title_pairs makes for titles.
  std::map<std::string, Requirement> by_id;
  for (RawIdTitle& entry : entries.value()) {
    Requirement requirement;
    // Copied, not moved, because the id is still needed below as the map key.
    requirement.id = entry.id;
    requirement.title = std::move(entry.title);
    requirement.text = std::move(entry.text);
    by_id.insert_or_assign(std::move(entry.id), std::move(requirement));
  }
  std::vector<Requirement> requirements;
  requirements.reserve(by_id.size());
  for (auto& [id, requirement] : by_id) requirements.push_back(std::move(requirement));
  return requirements;
}

// [impl->ZR-DIFF-REWORD-001]
std::vector<Reword> reworded_requirements(const std::vector<Requirement>& before,
                                          const Manifest& manifest, const TraceReport& report) {
  // Both maps borrow their keys and values from the arguments, so they are valid only while those
  // stay alive and unchanged.
  std::map<std::string_view, const Requirement*> old_by_id;
  for (const Requirement& requirement : before) old_by_id.emplace(requirement.id, &requirement);
  std::map<std::string_view, const RequirementTrace*> traces;
  for (const RequirementTrace& entry : report.requirements) traces.emplace(entry.id, &entry);
  std::vector<Reword> reworded;
  for (const Requirement& requirement : manifest.requirements) {
    const auto old = old_by_id.find(requirement.id);
    // An id with no earlier wording is a new requirement, not a reworded one. Ids found only in
    // `before` are never visited, so removals are not reported either.
    if (old == old_by_id.end()) continue;
    if (requirement_fingerprint(*old->second) == requirement_fingerprint(requirement)) continue;
    Reword reword{requirement.id, wording_of(*old->second), wording_of(requirement), {}};
    // A reworded requirement without a trace entry is still reported, with no sites.
    if (const auto trace = traces.find(requirement.id); trace != traces.end()) {
      reword.sites = evidence_sites(*trace->second);
    }
    reworded.push_back(std::move(reword));
  }
  std::sort(reworded.begin(), reworded.end(),
            [](const Reword& a, const Reword& b) { return a.id < b.id; });
  return reworded;
}

// Compares fingerprints only, since the lock entry gives no earlier wording to show; that is why
// the old side of each Reword is nullopt.
std::vector<Reword> lock_rewords(const Lock& lock, const Manifest& manifest,
                                 const TraceReport& report) {
  std::map<std::string_view, const RequirementTrace*> traces;
  for (const RequirementTrace& entry : report.requirements) traces.emplace(entry.id, &entry);
  std::vector<Reword> reworded;
  for (const Requirement& requirement : manifest.requirements) {
    const LockEntry* locked = lock.find(requirement.id);
    if (locked == nullptr || locked->fingerprint == requirement_fingerprint(requirement)) continue;
    Reword reword{requirement.id, std::nullopt, wording_of(requirement), {}};
    if (const auto trace = traces.find(requirement.id); trace != traces.end()) {
      for (const LockSite& site : evidence_sites(*trace->second)) {
        // Keeps only sites that exist now and were acknowledged with the old wording. With a.c and
        // b.c locked and a.c and c.c found now, only a.c is listed. The search needs the locked
        // sites sorted by LockSite's own order.
        if (std::binary_search(locked->sites.begin(), locked->sites.end(), site)) {
          reword.sites.push_back(site);
        }
      }
    }
    reworded.push_back(std::move(reword));
  }
  std::sort(reworded.begin(), reworded.end(),
            [](const Reword& a, const Reword& b) { return a.id < b.id; });
  return reworded;
}

}  // namespace zandrel
