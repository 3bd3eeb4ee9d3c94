// The check report as GitHub workflow commands: one annotation per finding,
// which a GitHub Actions run shows on the pull request at the finding's file
// and line, and a closing line with the counts.
#pragma once

#include <string>
#include <string_view>

#include "zandrel/output/formats.h"

namespace zandrel {

// One line per finding, "::error", "::warning" or "::notice" by severity
// (must, should, could) with the properties file, line and title, then
// "::" and the message; every must finding first, then should, then could,
// each group in report order, because GitHub shows only the first ten
// annotations of each kind per step. Files and lines are those of
// finding_location.h. A last plain line gives the counts as the text listing
// does: "N requirement(s), C complete, I incomplete, F finding(s)". The
// file, the title and the message pass through
// stream_text_keeping_line_breaks (common/stream_text.h) before the
// command's own escaping, so that no control character, bidirectional
// control or line separator reaches an annotation, while line breaks stay
// "%0A" and "%0D" as GitHub reads them. When `new_findings` is set, only
// the new findings get annotations, and the ones the baseline holds are
// counted in one line before the counts, "::notice::K known finding(s) in
// the baseline are not shown" (left out when K is 0). Uses `report`,
// `manifest` and `new_findings`. Cannot fail.
std::string render_github(const ReportContext& context);

// `text` made safe as the message of a workflow command: "%" as "%25", CR as
// "%0D", LF as "%0A". Cannot fail.
std::string escape_workflow_data(std::string_view text);

// `text` made safe as a property value of a workflow command: as
// `escape_workflow_data`, and also ":" as "%3A" and "," as "%2C". Cannot
// fail.
std::string escape_workflow_property(std::string_view text);

}  // namespace zandrel
