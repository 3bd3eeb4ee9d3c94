// Suspect evidence: a trace report compared with the lock file. Evidence
// confirmed for a requirement whose wording has changed since is suspect;
// evidence added since a requirement was acknowledged is unconfirmed.
#pragma once

#include <string>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/lock.h"
#include "zandrel/manifest.h"
#include "zandrel/trace.h"

namespace zandrel {

// The evidence sites of one entry of a report: the path and stage of each of
// its tags, each pair once, ascending (sign-offs are not sites). Cannot
// fail.
ZANDREL_EXPORT std::vector<LockSite> evidence_sites(const RequirementTrace& entry);

// The lock entry that acknowledges `requirement` with the evidence `entry`
// (its trace) has now. Cannot fail.
ZANDREL_EXPORT LockEntry lock_entry(const Requirement& requirement, const RequirementTrace& entry);

// A report compared with a lock, and what the comparison found beyond the
// findings.
struct LockComparison {
  TraceReport report;
  std::vector<std::string> reworded;     // ids whose fingerprint differs from the lock's, ascending
  std::vector<std::string> not_in_lock;  // declared ids the lock lacks, ascending
};

// Compares `report` (built from `manifest`) with `lock`. For a requirement
// whose fingerprint differs from its lock entry, each current site that the
// entry lists is a "suspect_evidence" finding with the requirement's
// priority, and each other current site an "unconfirmed_evidence" finding;
// under `[policy] suspect = "incomplete"` every stage holding one of its
// sites is then not complete. For an unchanged requirement, each current
// site the entry lacks is an "unconfirmed_evidence" finding (could). A
// requirement the lock lacks, or a lock entry the manifest lacks, raises
// nothing. Findings are located at the site's first tag; the report is
// marked `lock_compared`. Cannot fail.
ZANDREL_EXPORT LockComparison compare_with_lock(TraceReport report, const Manifest& manifest,
                                                const Lock& lock);

}  // namespace zandrel
