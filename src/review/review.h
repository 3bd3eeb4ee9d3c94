// The tag-placement review: a prompt that lists every tag of a trace report
// by requirement for an AI reviewer to judge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "git_diff/change_set.h"
#include "trace/trace.h"

namespace zandrel::review {

struct ReviewResult {
  std::vector<Finding> findings;  // always empty: the review judges nothing itself
  std::string agent_prompt;
  uint64_t placement_count = 0;   // file-evidence entries in the whole report
};

// Builds the review of a finished report. Cannot fail.
ReviewResult run(const TraceReport& report);

// The tag-placement review prompt over the report's requirements.
std::string placement_prompt(const std::vector<RequirementTrace>& requirements);

// The prompt above with a "Lost evidence" section before its closing part,
// listing the tags a change removes (old-side path and line) for the
// reviewer to check that their requirements are still served. With no lost
// tag it is exactly the prompt above. Cannot fail.
std::string placement_prompt(const std::vector<RequirementTrace>& requirements,
                             const std::vector<TouchedTag>& lost);

}  // namespace zandrel::review
