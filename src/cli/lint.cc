// `zandrel lint`: the requirement title checks, or the review prompt for an
// AI reviewer.
#include <memory>

#include "cli/cli.h"
#include "lint/lint.h"
#include "output/output.h"

namespace zandrel::cli {
namespace {

struct LintOptions {
  std::string root = ".";
  std::string format = "text";
};

std::string render_lint_json(const lint::LintResult& result) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("requirementCount");
  writer.number(result.requirement_count);
  writer.key("findingCount");
  writer.number(result.findings.size());
  writer.key("findings");
  writer.begin_array();
  for (const Finding& finding : result.findings) write_finding_json(writer, finding);
  writer.end_array();
  writer.end_object();
  return writer.take() + "\n";
}

std::string render_lint_text(const lint::LintResult& result) {
  std::string out;
  for (const Finding& finding : result.findings) {
    out += finding_text(finding);
    out += '\n';
  }
  out += std::to_string(result.requirement_count) + " requirement(s), " +
         std::to_string(result.findings.size()) + " finding(s)\n";
  return out;
}

int run_lint(const LintOptions& options) {
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;
  const lint::LintResult result = lint::run(*manifest);
  if (options.format == "prompt") {
    write_stdout(result.agent_prompt);
    return EXIT_CLEAN;
  }
  write_stdout(options.format == "json" ? render_lint_json(result) : render_lint_text(result));
  return result.findings.empty() ? EXIT_CLEAN : EXIT_FINDINGS;
}

}  // namespace

std::function<int()> setup_lint(CLI::App& app) {
  auto options = std::make_shared<LintOptions>();
  add_root_option(app, options->root);
  app.add_option("--format", options->format, "Output format")
      ->check(CLI::IsMember({"text", "json", "prompt"}))
      ->default_str("text");
  return [options] { return run_lint(*options); };
}

}  // namespace zandrel::cli
