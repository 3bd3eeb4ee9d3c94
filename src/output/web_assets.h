// The report page's own files (web/report.html, report.css, report.js),
// built into the program by cmake/embed_files.cmake so that rendering the
// HTML report reads nothing at run time.
#pragma once

#include <string_view>

namespace zandrel {

// The page skeleton, with the markers the HTML renderer fills. Cannot fail.
std::string_view web_report_html();

// The page's style sheet. Cannot fail.
std::string_view web_report_css();

// The page's script. Cannot fail.
std::string_view web_report_js();

}  // namespace zandrel
