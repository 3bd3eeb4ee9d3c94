// Reports, findings and change sets with every repository text passed
// through stream_text (common/stream_text.h), for the listings that people
// and CI logs read: the text listing of `check`, of `lint` and of `diff`.
// Formats whose bytes are data (JSON, SARIF, JUnit, HTML) escape in their
// own way and take the texts as they are.
#pragma once

#include <vector>

#include "change_set/change_set.h"
#include "zandrel/finding.h"
#include "zandrel/trace.h"

namespace zandrel {

// True when some text that `escaped_report` escapes would change. Cannot
// fail.
bool needs_escaping(const TraceReport& report);

// A copy of `report` with stream_text applied to every text that comes from
// the repository or the system: ids, titles, types, file paths, URLs,
// every text of the findings and of the waiver register. Stage names (validated by the manifest)
// and the order of everything stay as they are. Cannot fail.
TraceReport escaped_report(const TraceReport& report);

// True when some text of `findings` would change under stream_text. Cannot
// fail.
bool needs_escaping(const std::vector<Finding>& findings);

// `findings` with stream_text applied to each of their texts. Cannot fail.
std::vector<Finding> escaped_findings(const std::vector<Finding>& findings);

// True when some path, id, stage or title of `changes` would change under
// stream_text. Cannot fail.
bool needs_escaping(const ChangeSet& changes);

// A copy of `changes` with stream_text applied to its paths, ids, stages and
// titles; two paths that escape alike share one entry of touched lines; the
// wordings of reworded requirements in canonical form (canonical_field)
// before they are escaped. Cannot fail.
ChangeSet escaped_change_set(const ChangeSet& changes);

}  // namespace zandrel
