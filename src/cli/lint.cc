// `zandrel lint`: the requirement title checks, or the review prompt for an
// AI reviewer.
#include "cli/cli.h"
#include "lint/lint.h"
#include "output/lint_render.h"

namespace zandrel::cli {

int run_lint(const LintOptions& options) {
  const std::optional<Manifest> manifest = load_or_report(options.root, options.strict);
  if (!manifest) return EXIT_USAGE;
  const lint::LintResult result = lint::run(*manifest);
  if (options.format == "prompt") {
    write_stdout(result.agent_prompt);
    return EXIT_CLEAN;
  }
  write_stdout(options.format == "json" ? render_lint_json(result) : render_lint_text(result));
  return result.findings.empty() ? EXIT_CLEAN : EXIT_FINDINGS;
}

}  // namespace zandrel::cli
