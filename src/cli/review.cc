// `zandrel review`: the tag-placement review prompt for an AI reviewer.
#include "zandrel/review.h"

#include "cli/cli.h"

namespace zandrel::cli {

int run_review(const ReviewOptions& options) {
  const std::optional<TracedRepository> traced =
      trace_or_report(options.root, options.strict, options.jobs);
  if (!traced) return EXIT_USAGE;
  const TraceReport& report = traced->report;
  write_stdout(review::run(report).agent_prompt);
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
