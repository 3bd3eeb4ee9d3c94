// `zandrel check`: the traceability report in the chosen format.
#include <unistd.h>

#include <cstdlib>

#include "cli/cli.h"
#include "common/check.h"
#include "output/report_formats.h"

#ifndef ZANDREL_VERSION
#define ZANDREL_VERSION "0.0.0"
#endif

namespace zandrel::cli {
namespace {

// Colour only for people: a terminal, and NO_COLOR not set at all.
bool use_colour() {
  return std::getenv("NO_COLOR") == nullptr && ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace

int run_check(const CheckOptions& options) {
  const ReportFormat* format = find_report_format(options.format);
  ZANDREL_CHECK(format != nullptr, "the command line accepts only known formats");
  const std::optional<Repository> repository =
      load_repository_or_report(options.root, options.strict);
  if (!repository) return EXIT_USAGE;
  const TraceReport report = trace_repository(options.root, *repository);
  ReportContext context{
      .report = report, .manifest = repository->manifest, .tool_version = ZANDREL_VERSION};
  context.colour = use_colour();
  write_stdout(format->render(context));
  return report.findings.empty() ? EXIT_CLEAN : EXIT_FINDINGS;
}

}  // namespace zandrel::cli
