// The HTML report of `zandrel check`: one self-contained page (web/ holds its
// skeleton, style sheet and script) with the report's data embedded once as
// JSON, from which the page's own script builds the summary, the matrix and
// the findings. The page makes no request of any kind.
#pragma once

#include <string>
#include <string_view>

#include "zandrel/output/formats.h"

namespace zandrel {

// The whole page for `context.report`. Uses `title` (the heading; "zandrel
// report" when empty), `link_template`, `revision`, `new_findings`,
// `verdict` (the page's verdict is the gate's when set) and `tool_version`; the manifest gives
// priorities and the descriptions of types and custom stages. The same context always gives the
// same bytes (no timestamp). Repository text reaches the page only inside the data element, where
// every "<" is written as \u003c, and the title, HTML-escaped. Cannot fail.
std::string render_html(const ReportContext& context);

// The data the page reads, as compact JSON: the object described at the top
// of web/report_model.js. Every "<" in a string is written as \u003c so that no
// text can close the element that holds it. Cannot fail.
std::string render_html_data(const ReportContext& context);

// `text` with "&", "<", ">", '"' and "'" replaced by character references.
// Cannot fail.
std::string escape_html(std::string_view text);

}  // namespace zandrel
