// The tag-placement review: a prompt that lists every tag of a trace report
// by requirement for an AI reviewer to judge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/trace.h"

namespace zandrel::review {

struct ReviewResult {
  std::vector<Finding> findings;  // always empty: the review judges nothing itself
  std::string agent_prompt;
  uint64_t placement_count = 0;  // file-evidence entries in the whole report
};

// Builds the review of a finished report. Cannot fail.
ZANDREL_EXPORT ReviewResult run(const TraceReport& report);

// The tag-placement review prompt over the report's requirements. Ids,
// titles and paths appear with their control characters, bidirectional
// controls and line separators shown as escapes ("\x1b", "\u202e"), never
// raw.
ZANDREL_EXPORT std::string placement_prompt(const std::vector<RequirementTrace>& requirements);

}  // namespace zandrel::review
