// The check report as a SARIF 2.1.0 log, the format code-scanning services
// read: one run, one rule per finding code, one result per finding, each
// anchored to one file and line of the repository.
#pragma once

#include <string>
#include <string_view>

#include "zandrel/finding.h"
#include "zandrel/output/formats.h"

namespace zandrel {

// The SARIF log of `context.report`: the driver named "zandrel" at
// `context.tool_version` with a rule for each of the five finding codes,
// then one result per finding in report order, with its level (must: error,
// should: warning, could: note), its message, its location (finding_location.h)
// as a URI relative to the repository root, and a fingerprint that does not
// change when unrelated lines move. When `new_findings` is set, each result
// has a "baselineState", "new" or "unchanged", and each of `fixed_findings`
// follows as a result of kind "pass", level "none" and state "absent",
// anchored as finding_location.h would anchor it, with no line of its own.
// Uses `report`, `manifest`, `tool_version`, `new_findings` and
// `fixed_findings`. Ends with a line feed. Cannot fail.
std::string render_sarif(const ReportContext& context);

// `path` (repository-relative, "/"-separated) as a relative URI reference:
// every byte other than letters, digits, "-", ".", "_", "~", "/", "!", "$",
// "&", "'", "(", ")", "*", "+", ",", ";", "=" and "@" becomes "%XX" with
// upper-case hex digits, so spaces, "%", "#", "?", ":", "\" and every byte
// of a non-ASCII character are encoded. Cannot fail.
std::string percent_encode_path(std::string_view path);

// The stable identity of `finding` among the results of one log: a hash of
// its code, requirement id, stage, criterion and path (never its line),
// then ":" and `occurrence`, which tells apart findings equal on all of
// those (1 for the first). Cannot fail.
std::string finding_fingerprint(const Finding& finding, uint64_t occurrence);

}  // namespace zandrel
