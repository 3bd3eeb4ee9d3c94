// `zandrel review`: the tag-placement review prompt for an AI reviewer.
#include "zandrel/review.h"

#include "cli/cli.h"
#include "cli/test_results_input.h"
#include "cli/waiver_day.h"
#include "review/placement_prompt.h"
#include "zandrel/waivers.h"

namespace zandrel::cli {

// Reads the day before tracing, so a malformed --today ends the command without a scan. Test
// results are bound before waivers are applied, because apply_waivers works on the bound report.
// Findings do not affect the exit status: once the prompt is written, it is EXIT_CLEAN.
int run_review(const ReviewOptions& options) {
  const std::optional<CalendarDate> today = waiver_day_or_report("zandrel review", options.today);
  if (!today) return EXIT_USAGE;
  const std::optional<TracedRepository> traced =
      trace_or_report(options.root, options.strict, options.jobs);
  if (!traced) return EXIT_USAGE;
  const std::optional<TraceReport> bound =
      bind_test_results_or_report("zandrel review", options.root, options.test_results,
                                  traced->repository, std::move(traced->report));
  if (!bound) return EXIT_USAGE;
  const TraceReport report =
      apply_waivers(std::move(bound).value(), traced->repository.manifest, *today);
  // The outer optional is empty when reading failed, which ends the command; the inner one is
  // empty when there is no lock to compare with, and the prompt is then made from the report
  // alone.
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
