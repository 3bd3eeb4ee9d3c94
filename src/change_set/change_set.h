// What a change set does to the traceability of a repository: the tags that
// stand on the lines it adds, the tags on the lines it removes, and the
// requirements it adds, removes or retitles. Built above the trace and the
// scan, from a diff's text, the trace report and the id/title maps of the
// two manifests; reads no file and starts no process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/git_diff.h"
#include "zandrel/lock.h"
#include "zandrel/manifest.h"
#include "zandrel/scan.h"
#include "zandrel/tag.h"
#include "zandrel/trace.h"

namespace zandrel {

// One tag that stands on a line the change adds.
struct TouchedTag {
  std::string requirement_id;
  std::string stage;
  std::string path;
  uint64_t line = 0;
  friend bool operator==(const TouchedTag&, const TouchedTag&) = default;
};

// A requirement whose title the change alters.
struct Retitle {
  std::string id;
  std::string from;
  std::string to;
  friend bool operator==(const Retitle&, const Retitle&) = default;
};

// The requirements a change adds, removes and retitles; each list ascending
// by id.
struct RequirementChanges {
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<Retitle> retitled;
  friend bool operator==(const RequirementChanges&, const RequirementChanges&) = default;
};

// The words of a requirement its fingerprint covers beside its id.
struct Wording {
  std::optional<std::string> title;
  std::optional<std::string> text;
  friend bool operator==(const Wording&, const Wording&) = default;
};

// A requirement whose wording changed, with the evidence sites that change
// puts in doubt.
struct Reword {
  std::string id;
  std::optional<Wording> before;  // absent when only a fingerprint is known (the lock's)
  Wording after;
  std::vector<LockSite> sites;  // the suspect sites, ascending
  friend bool operator==(const Reword&, const Reword&) = default;
};

// Everything `zandrel diff` reports about one change.
struct ChangeSet {
  TouchedLines touched;
  std::vector<TouchedTag> touched_tags;                   // report order
  std::optional<RequirementChanges> requirement_changes;  // only when a base manifest is known
  std::vector<TouchedTag> removed_tags;  // on the lines the change removes; old side, diff order
  // The requirements whose fingerprint the change alters (reworded), each
  // with every evidence site it has after the change; only when a base
  // manifest is known, empty when none is reworded.
  std::vector<Reword> reworded;
};

// The change set of `diff`, a unified diff as git prints it, over the
// repository whose manifest is `manifest` and whose trace is `report`: the
// lines it adds (parse_diff), the report's tags on them, the tags on the
// lines it removes, read with `stages` and `options` (removed_tags), and,
// when `before` holds the ids and titles of the manifest before the change,
// the requirements it adds, removes or retitles. The report's paths are
// UTF-8, so `diff` must be too for the two to meet. Fails only as
// parse_diff fails.
Result<ChangeSet, GitError> build_change_set(std::string_view diff,
                                             const std::optional<IdTitleMap>& before,
                                             const Manifest& manifest, const TraceReport& report,
                                             const StageSet& stages, const ScanOptions& options);

// The report's file evidence standing on touched lines, in report order: by
// requirement id, then stage name, then evidence order. Cannot fail.
std::vector<TouchedTag> touched_tags(const TraceReport& report, const TouchedLines& touched);

// The report's requirements keeping only the file evidence on touched lines
// (sign-offs are dropped); each stage's `complete` follows what is kept.
// Cannot fail.
std::vector<RequirementTrace> keep_touched(const TraceReport& report, const TouchedLines& touched);

// A stage a requirement requires that has no evidence at all after a change
// took a tag for it away.
struct EvidenceGap {
  std::string requirement_id;
  std::string stage;
  friend bool operator==(const EvidenceGap&, const EvidenceGap&) = default;
};

// The required stages that the removal of `removed` (ChangeSet::removed_tags)
// leaves empty in `report`, the trace after the change: a removed tag's
// stage counts when its requirement is still declared, requires the stage
// and has neither a tag nor a sign-off left for it. Ascending by id, then
// stage name; each once. Cannot fail.
std::vector<EvidenceGap> evidence_gaps(const TraceReport& report,
                                       const std::vector<TouchedTag>& removed);

// The id, title and text of each requirement of a manifest text (the base
// of a change), read as id_title_pairs reads it; a later entry with an id
// replaces an earlier one. Fails as id_title_pairs fails, and for a `text`
// that is not a string.
Result<std::vector<Requirement>, GitError> requirement_wordings(std::string_view manifest_text);

// The requirements of `manifest` whose fingerprint differs from that of the
// requirement with the same id in `before`, ascending by id, each with its
// wording on both sides and every evidence site `report` (the trace after the
// change) gives it. Requirements only one side declares are not reworded.
// Cannot fail.
std::vector<Reword> reworded_requirements(const std::vector<Requirement>& before,
                                          const Manifest& manifest, const TraceReport& report);

// The requirements `lock` holds with another fingerprint than `manifest`
// gives them, ascending by id, each with its wording now and the sites of
// `report` that its lock entry lists. Cannot fail.
std::vector<Reword> lock_rewords(const Lock& lock, const Manifest& manifest,
                                 const TraceReport& report);

// Compares the ids and titles before and after a change. Cannot fail.
RequirementChanges compare_manifests(const IdTitleMap& before, const IdTitleMap& after);

// The ids and titles of a loaded manifest, as `id_title_pairs` (declared in
// zandrel/git_diff.h, defined in this module) reads them from its text (""
// for a requirement without a title). Cannot fail.
IdTitleMap id_titles(const Manifest& manifest);

}  // namespace zandrel
