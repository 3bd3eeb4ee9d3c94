// Renders one repository's report in a format of `zandrel check --format`,
// through the library; one file, built with pkg-config:
//
//   c++ render_report.cc $(pkg-config --cflags --libs zandrel) -o render_report
//   ./render_report examples/demo markdown
//
// Exit status: 0 when the report is written, 2 when the manifest cannot be
// loaded or traced, the format is unknown or the usage is wrong.
#include <iostream>
#include <string_view>

#include "zandrel/output/formats.h"
#include "zandrel/repository.h"
#include "zandrel/version.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: render_report ROOT FORMAT\n";
    return 2;
  }
  const zandrel::ReportFormat* format = zandrel::find_report_format(argv[2]);
  if (format == nullptr) {
    std::cerr << "unknown format '" << argv[2] << "'; known:";
    for (const std::string& name : zandrel::report_format_names()) std::cerr << ' ' << name;
    std::cerr << '\n';
    return 2;
  }
  const std::filesystem::path root = argv[1];
  zandrel::TraceOptions options;
  options.jobs = 0;  // every core reads files
  const auto traced = zandrel::trace_repository(root, options);
  if (!traced.ok()) {
    std::cerr << traced.error().message << '\n';
    return 2;
  }
  const zandrel::ReportContext context{.report = traced.value().report,
                                       .manifest = traced.value().repository.manifest,
                                       .tool_version = zandrel::version()};
  std::cout << format->render(context) << '\n';
  return 0;
}
