// `zandrel review`: the tag-placement review prompt for an AI reviewer.
#include "cli/cli.h"
#include "review/review.h"

namespace zandrel::cli {

int run_review(const ReviewOptions& options) {
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;
  const TraceReport report = trace_repository(options.root, *manifest);
  write_stdout(review::run(report).agent_prompt);
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
