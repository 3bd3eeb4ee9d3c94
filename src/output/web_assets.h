// The report page's own files (web/report.html, report.css, report_model.js,
// report_waivers.js, report.js),
// built into the program by cmake/embed_files.cmake so that rendering the
// HTML report reads nothing at run time.
#pragma once

#include <string_view>

namespace zandrel {

// The page skeleton, with the markers the HTML renderer fills. Cannot fail.
std::string_view web_report_html();

// The page's style sheet. Cannot fail.
std::string_view web_report_css();

// The first part of the page's script: the data and what follows from it.
// Cannot fail.
std::string_view web_report_model_js();

// The script's part that draws waivers: the marks of waived stages and the
// waiver register. Cannot fail.
std::string_view web_report_waivers_js();

// The second part of the page's script: the view. Cannot fail.
std::string_view web_report_js();

}  // namespace zandrel
