// The review prompt for a change: the placement prompt with the evidence a
// change removes.
#pragma once

#include <string>
#include <vector>

#include "change_set/change_set.h"
#include "zandrel/review.h"

namespace zandrel::review {

// The prompt above with a "Lost evidence" section before its closing part,
// listing the tags a change removes (old-side path and line) for the
// reviewer to check that their requirements are still served. With no lost
// tag it is exactly the prompt above. Cannot fail.
std::string placement_prompt(const std::vector<RequirementTrace>& requirements,
                             const std::vector<TouchedTag>& lost);

}  // namespace zandrel::review
