// Renderings of a change set for `zandrel diff`: a readable summary and a
// JSON document.
#pragma once

#include <string>

#include "change_set/change_set.h"

namespace zandrel {

// "touched lines:", one line per file with its lines folded into ranges
// ("2-4, 9"), "touched evidence:" with one "[stage->ID] path:line" per tag,
// "requirement changes:" when the change set has them, "lost evidence:" with
// one "[stage->ID] path:line" (old side) per removed tag when there is one,
// "reworded requirements:" with reword_headline and the wording before
// ("was:") and after ("now:") when the change rewords one, and a count line.
// Cannot fail.
std::string render_diff_text(const ChangeSet& changes);

// {"touchedLines", "touchedEvidence"[, "requirementChanges"][,
// "removedEvidence"][, "reworded"]}, "removedEvidence" only when the change
// removes a tag and "reworded" only when it rewords a requirement, like the
// trace document, with a trailing line feed. Cannot fail.
std::string render_diff_json(const ChangeSet& changes);

// "REQ-A-001 reworded: 14 evidence sites become suspect" (one site:
// "1 evidence site becomes suspect"). Cannot fail.
std::string reword_headline(const Reword& reword);

}  // namespace zandrel
