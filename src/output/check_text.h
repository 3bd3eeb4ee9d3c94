// The text listing of `zandrel check`: one block per requirement, the
// findings that belong to no requirement, and a summary line; and the
// colouring of that listing for a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/output/formats.h"
#include "zandrel/trace.h"

namespace zandrel {

// The whole listing of `report`: each requirement's block followed by an
// empty line, then "other findings:" with the findings that name no declared
// requirement (when there are any), then the summary line
// "N requirement(s), C complete, I incomplete, F finding(s)". When
// `new_findings` is given (one flag per finding, in order), each finding
// flagged true reads "[severity] (new) ...". Cannot fail.
std::string render_check_text(const TraceReport& report,
                              const std::optional<std::vector<bool>>& new_findings = std::nullopt);

// The line a listing ends with when the run compares against a baseline:
// "N of F finding(s) new since the baseline", N counting the true flags of
// `new_findings` (one per finding). Cannot fail.
std::string baseline_summary(const std::vector<bool>& new_findings);

// The line a listing that compares against a baseline ends with after the
// `baseline_summary`: "verdict: pass", "verdict: fail" or "verdict: report
// only" (--fail-on never). Cannot fail.
std::string verdict_line(GateVerdict verdict);

// `listing` with ANSI colours on the markers and severities that open an
// indented line ("[OK]" green; "[--]" and "[must]" red; "[should]" and
// "[could]" yellow), except that a whole "[--] {stage} (not required)" line
// is dimmed instead; every other byte stays as it is. Cannot fail.
std::string colourise_listing(std::string_view listing);

}  // namespace zandrel
