// The review prompt for a change: the placement prompt over the tags a
// change touches, with the requirements it adds or retitles and the evidence
// it removes.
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

// The review prompt of the change `set` over `report`, the trace after it:
// the placement prompt above with the touched tags as its work list, plus
// every tag of each requirement the change adds or retitles, which a
// section "Requirements this change adds or retitles" names with its title
// (and, when retitled, its old title); the lost evidence of `set`; and,
// after the lost tags, the required stages their removal leaves with no
// evidence (evidence_gaps). A change that neither adds nor retitles a
// requirement gives exactly the prompt above with the touched tags and the
// lost ones, plus the stages left empty when there are some. Cannot fail.
//
// When `set` rewords requirements, a section "Reworded requirements: suspect
// evidence" comes before the closing part: each with its wording now and
// before, and each tag at one of its sites, for the reviewer to judge
// whether it still serves the new wording.
std::string change_prompt(const TraceReport& report, const ChangeSet& set);

// The placement prompt of the whole `report` (run(report).agent_prompt)
// with, when `reworded` is not empty, the "Reworded requirements" section
// above for those requirements (their wording before being unknown or not).
// Exactly run(report).agent_prompt when it is empty. Cannot fail.
std::string review_prompt(const TraceReport& report, const std::vector<Reword>& reworded);

}  // namespace zandrel::review
