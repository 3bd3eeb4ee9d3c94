// `zandrel lint`: the requirement title checks, or the review prompt for an
// AI reviewer.
#include "zandrel/lint.h"

#include "cli/cli.h"
#include "output/escaped_text.h"
#include "output/lint_render.h"
#include "trace/gate.h"
#include "zandrel/check.h"

namespace zandrel::cli {

// Text and json exit by the --fail-on gate; the prompt format returns EXIT_CLEAN whatever was
// found. The gate judges the original findings, so escaping affects only what is printed.
int run_lint(const LintOptions& options) {
  const std::optional<FailOn> fail_on = parse_fail_on(options.fail_on);
  // The --fail-on option accepts only names from FAIL_ON_NAMES, so an unknown one here is a
  // programming error and not a usage error.
  ZANDREL_CHECK(fail_on.has_value(), "the command line accepts only known thresholds");
  const std::optional<LoadedRepository> loaded =
      load_or_report(options.root, options.strict, LoadFor::MANIFEST);
  if (!loaded) return EXIT_USAGE;
  const lint::LintResult result = lint::run(loaded->manifest);
  if (options.format == "prompt") {
    write_stdout(render_lint_prompt(result));
    return EXIT_CLEAN;
  }
  if (options.format == "json") {
    write_stdout(render_lint_json(result));
  } else if (needs_escaping(result.findings)) {
    // Builds a separate result for display, so that `result` still holds the unescaped findings
    // when the gate reads it.
    lint::LintResult shown{escaped_findings(result.findings), "", result.requirement_count};
    write_stdout(render_lint_text(shown));
  } else {
    write_stdout(render_lint_text(result));
  }
  return fails_gate(result.findings, *fail_on) ? EXIT_FINDINGS : EXIT_CLEAN;
}

}  // namespace zandrel::cli
