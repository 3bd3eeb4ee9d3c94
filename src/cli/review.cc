// `zandrel review`: the tag-placement review prompt for an AI reviewer.
#include "zandrel/review.h"

#include "cli/cli.h"
#include "cli/test_results_input.h"
#include "review/placement_prompt.h"

namespace zandrel::cli {

int run_review(const ReviewOptions& options) {
  const std::optional<TracedRepository> traced =
      trace_or_report(options.root, options.strict, options.jobs);
  if (!traced) return EXIT_USAGE;
  const std::optional<TraceReport> bound =
      bind_test_results_or_report("zandrel review", options.root, options.test_results,
                                  traced->repository, std::move(traced->report));
  if (!bound) return EXIT_USAGE;
  const TraceReport& report = *bound;
  const std::optional<std::optional<Lock>> lock =
      read_lock_or_report("zandrel review", options.root);
  if (!lock) return EXIT_USAGE;
  if (*lock) {
    write_stdout(
        review::review_prompt(report, lock_rewords(**lock, traced->repository.manifest, report)));
  } else {
    write_stdout(review::run(report).agent_prompt);
  }
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
