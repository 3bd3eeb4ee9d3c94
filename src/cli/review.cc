// `zandrel review`: the tag-placement review prompt for an AI reviewer.
#include <memory>

#include "cli/cli.h"
#include "review/review.h"

namespace zandrel::cli {
namespace {

struct ReviewOptions {
  std::string root = ".";
};

int run_review(const ReviewOptions& options) {
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;
  const std::optional<TraceReport> traced = trace_repository(options.root, *manifest);
  if (!traced) return EXIT_USAGE;
  const TraceReport& report = *traced;
  write_stdout(review::run(report).agent_prompt);
  return EXIT_CLEAN;
}

}  // namespace

std::function<int()> setup_review(CLI::App& app) {
  auto options = std::make_shared<ReviewOptions>();
  add_root_option(app, options->root);
  return [options] { return run_review(*options); };
}

}  // namespace zandrel::cli
