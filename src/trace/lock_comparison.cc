/*
 * Compares a finished trace with the lock, requirement by requirement, and returns the trace with
 * the doubts this raises. A changed fingerprint marks the requirement as reworded, which puts its
 * confirmed sites and active waivers in question; a site the lock does not list is reported either
 * way. Findings are appended to the report as the walk goes on and sorted once at the end, while
 * the suspect policy decides whether stages also lose their completeness. The lock's sites are
 * searched by bisection, so they have to be in LockSite order.
 */
#include "zandrel/lock_comparison.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <variant>

namespace zandrel {
namespace {

// The first line of each site of `entry`: its tags by path and stage.
std::map<LockSite, uint64_t> site_lines(const RequirementTrace& entry) {
  // The map's order matters as well as its uniqueness: evidence_sites hands the keys on in that
  // order, which is the order the binary search in compare_with_lock relies on.
  std::map<LockSite, uint64_t> lines;
  for (const auto& [stage, trace] : entry.stages) {
    for (const Evidence& evidence : trace.evidence) {
      const auto* file = std::get_if<FileEvidence>(&evidence);
      // Only evidence in a file has a path to build a site from; other kinds are passed over and
      // so are never compared with the lock.
      if (file == nullptr) continue;
      const auto [it, added] = lines.try_emplace(LockSite{file->path, stage}, file->line);
      if (!added) it->second = std::min(it->second, file->line);
    }
  }
  return lines;
}

Finding site_finding(std::string_view code, Priority severity, const std::string& id,
                     const LockSite& site, uint64_t line, std::string message) {
  Finding finding;
  finding.code = std::string(code);
  finding.severity = severity;
  finding.requirement_id = id;
  finding.stage = site.stage;
  finding.path = site.path;
  finding.line = line;
  finding.message = std::move(message);
  return finding;
}

std::string site_text(const LockSite& site) { return site.path + " (" + site.stage + ")"; }

// The active waivers of reworded `entry`: each was agreed for the earlier
// wording, so each is a "waiver_stale" finding at its line of zandrel.toml
// and, under `suspect = "incomplete"`, no longer stands in for the stage,
// which is missing again (with its "missing_stage" finding).
void stale_waivers(TraceReport& report, RequirementTrace& entry, const Requirement& requirement,
                   SuspectPolicy policy) {
  for (StageWaiver& waiver : report.waivers) {
    if (waiver.requirement_id != entry.id || waiver.status != WaiverStatus::Active) continue;
    Finding finding;
    finding.code = std::string(CODE_WAIVER_STALE);
    finding.severity = requirement.priority;
    finding.requirement_id = entry.id;
    finding.stage = waiver.stage;
    finding.path = std::string(MANIFEST_FILE_NAME);
    if (waiver.line != 0) finding.line = waiver.line;
    finding.message = "Waiver was approved for an earlier wording of " + entry.id +
                      "; have it approved again for the new wording, then run 'zandrel ack " +
                      entry.id + "'";
    report.findings.push_back(std::move(finding));
    // Under another policy the finding is only a notice: the waiver stays Active and its stage
    // keeps its completeness.
    if (policy != SuspectPolicy::Incomplete) continue;
    waiver.status = WaiverStatus::Stale;
    StageTrace& stage = entry.stages.at(waiver.stage);
    stage.waiver = WaiverStatus::Stale;
    stage.complete = false;
    // As for an expired waiver, the stage is missing again.
    report.findings.push_back(missing_stage_finding(requirement, waiver.stage));
  }
}

}  // namespace

std::vector<LockSite> evidence_sites(const RequirementTrace& entry) {
  std::vector<LockSite> sites;
  for (auto& [site, line] : site_lines(entry)) sites.push_back(site);
  return sites;
}

LockEntry lock_entry(const Requirement& requirement, const RequirementTrace& entry) {
  return LockEntry{requirement.id, requirement_fingerprint(requirement), evidence_sites(entry), 0};
}

// [impl->ZR-LOCK-002]
LockComparison compare_with_lock(TraceReport report, const Manifest& manifest, const Lock& lock) {
  LockComparison comparison;
  // The keys are views of the ids in the manifest, which outlives this map. If an id is declared
  // twice, emplace keeps the first.
  std::unordered_map<std::string_view, const Requirement*> declared;
  for (const Requirement& requirement : manifest.requirements) {
    declared.emplace(requirement.id, &requirement);
  }
  for (RequirementTrace& entry : report.requirements) {
    const auto found = declared.find(entry.id);
    // An entry the manifest does not declare has no wording to compare, so it passes through
    // unchanged and appears in neither list.
    if (found == declared.end()) continue;
    const Requirement& requirement = *found->second;
    const LockEntry* locked = lock.find(entry.id);
    // Without a lock entry there is nothing to measure the evidence against: the id is listed, but
    // no finding is added and no stage changes.
    if (locked == nullptr) {
      comparison.not_in_lock.push_back(entry.id);
      continue;
    }
    const bool reworded = locked->fingerprint != requirement_fingerprint(requirement);
    if (reworded) comparison.reworded.push_back(entry.id);
    std::set<std::string> doubted_stages;
    for (const auto& [site, line] : site_lines(entry)) {
      const bool confirmed = std::binary_search(locked->sites.begin(), locked->sites.end(), site);
      // Rewording puts the stage of each site in doubt, even a site added since the lock was
      // written. Without rewording the set stays empty, so a new site alone yields a finding of
      // severity Could and leaves its stage as complete as it was.
      if (reworded) doubted_stages.insert(site.stage);
      if (reworded && confirmed) {
        report.findings.push_back(site_finding(
            CODE_SUSPECT_EVIDENCE, requirement.priority, entry.id, site, line,
            "Evidence at " + site_text(site) + " was confirmed for an earlier wording of " +
                entry.id + "; check that it still serves the new wording, then run 'zandrel ack " +
                entry.id + "'"));
      } else if (!confirmed) {
        report.findings.push_back(
            site_finding(CODE_UNCONFIRMED_EVIDENCE, Priority::Could, entry.id, site, line,
                         "Evidence at " + site_text(site) + " was added since " + entry.id +
                             " was acknowledged; confirm it with 'zandrel ack " + entry.id + "'"));
      }
    }
    if (manifest.suspect == SuspectPolicy::Incomplete) {
      for (const std::string& stage : doubted_stages) entry.stages.at(stage).complete = false;
    }
    if (reworded) stale_waivers(report, entry, requirement, manifest.suspect);
  }
  // The new findings stand behind the trace's own until this sort. Findings that agree in all the
  // fields finding_less compares, which leave out the message, keep the order they were added in.
  std::stable_sort(report.findings.begin(), report.findings.end(), finding_less);
  report.lock_compared = true;
  std::sort(comparison.reworded.begin(), comparison.reworded.end());
  std::sort(comparison.not_in_lock.begin(), comparison.not_in_lock.end());
  // The report is moved last, since the loop and the sort above still work on it in place.
  comparison.report = std::move(report);
  return comparison;
}

}  // namespace zandrel
