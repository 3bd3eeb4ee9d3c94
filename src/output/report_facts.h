// Small facts about a trace report that several renderers state the same
// way: which stages an entry still lacks, and which findings belong to no
// entry.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "zandrel/trace.h"

namespace zandrel {

// The required stages of `entry` that have no complete trace (absent from
// its stage map, or present without evidence), in the order they are
// required, each once. Empty exactly when `entry.is_complete()`, unless a
// required stage has a test verdict other than passed, or evidence that a
// lock holds suspect (its findings tell what falls short, it is not
// missing). The views point into `entry`.
// Cannot fail.
std::vector<std::string_view> missing_stages(const RequirementTrace& entry);

// Whether a lock holds the evidence of `stage` in doubt: it has evidence, no
// failing test verdict, and is not complete. Cannot fail.
bool is_in_doubt(const StageTrace& stage);

// The required stages of `entry` whose evidence is in doubt (is_in_doubt),
// in the order they are required, each once. Empty without a lock. The
// views point into `entry`. Cannot fail.
std::vector<std::string_view> doubted_stages(const RequirementTrace& entry);

// The ids of the report's entries, for telling which findings belong to a
// declared requirement. The views point into `report`. Cannot fail.
std::unordered_set<std::string_view> entry_ids(const TraceReport& report);

// True when `finding` names a requirement that is in `ids`. Cannot fail.
bool belongs_to_entry(const Finding& finding, const std::unordered_set<std::string_view>& ids);

}  // namespace zandrel
