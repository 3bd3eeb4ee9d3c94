// `zandrel check`: the traceability report in the chosen format on standard
// output, further renderings of the same report in files (--output), and
// the exit status the gate (--fail-on, --baseline) gives it.
#include "zandrel/check.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "cli/output_plan.h"
#include "common/file_write.h"
#include "common/text.h"
#include "git_runner/git.h"
#include "output/terminal.h"
#include "trace/baseline.h"
#include "trace/gate.h"
#include "zandrel/output/formats.h"
#include "zandrel/version.h"

namespace zandrel::cli {
namespace {

TerminalFacts terminal_facts() {
  TerminalFacts facts;
  facts.is_terminal = stdout_is_terminal();
  facts.no_color = std::getenv("NO_COLOR") != nullptr;
  if (const char* term = std::getenv("TERM")) facts.term = term;
  return facts;
}

// Asking git for the commit costs a process or two: only when a format
// written shows it.
bool wants_revision(const ReportFormat& format, const std::vector<OutputFile>& outputs) {
  if (format.shows_revision) return true;
  for (const OutputFile& output : outputs) {
    if (output.format->shows_revision) return true;
  }
  return false;
}

// The commit `root` is checked out at and whether its tree has changes
// (untracked files included; a submodule counts when it is at another commit,
// not for changes in its own work tree, which git would look at with that
// submodule's configuration); absent when git cannot tell (not a work tree,
// no commit yet, no git).
std::optional<SourceRevision> source_revision(const std::string& root) {
  auto head = run_git(root, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
  if (!head.ok()) return std::nullopt;
  SourceRevision revision{.commit = std::string(trim_white_space(head.value()))};
  if (revision.commit.empty()) return std::nullopt;
  auto status = run_git(root, {"status", "--porcelain", "--untracked-files=normal",
                               "--ignore-submodules=dirty", "--", "."});
  // A status git cannot give is not a clean tree.
  revision.dirty = !status.ok() || !status.value().empty();
  return revision;
}

// The name of the directory `root` stands for, "" when it has none ("/").
std::string root_name(const std::string& root) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::weakly_canonical(root, error);
  return error ? std::string() : path.filename().string();
}

bool is_web_template(std::string_view text) {
  const auto starts = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      const char c = text[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

}  // namespace

// [impl->ZR-CHECK-001]
int run_check(const CheckOptions& options) {
  const ReportFormat* format = find_report_format(options.format);
  ZANDREL_CHECK(format != nullptr, "the command line accepts only known formats");
  if (!options.link_template.empty()) {
    if (!is_web_template(options.link_template)) {
      return fail("--link-template must be an http:// or https:// URL, not '" +
                  options.link_template + "'");
    }
    if (options.link_template.find("{path}") == std::string::npos) {
      return fail("--link-template needs {path} where the file goes, in '" + options.link_template +
                  "'");
    }
  }
  const std::optional<FailOn> fail_on = parse_fail_on(options.fail_on);
  ZANDREL_CHECK(fail_on.has_value(), "the command line accepts only known thresholds");
  const std::optional<ColorMode> color = parse_color_mode(options.color);
  ZANDREL_CHECK(color.has_value(), "the command line accepts only known colour modes");

  std::vector<InputFile> inputs{
      {(std::filesystem::path(options.root) / MANIFEST_FILE_NAME).string(), "the manifest"}};
  if (options.baseline) inputs.push_back({*options.baseline, "the baseline"});
  const Result<std::vector<OutputFile>, UsageError> outputs = plan_outputs(options.outputs, inputs);
  if (!outputs.ok()) return fail("zandrel check: " + outputs.error().message);
  std::optional<Baseline> baseline;
  if (options.baseline) {
    if (options.baseline->empty()) return fail("zandrel check: --baseline '' names no file");
    Result<Baseline, BaselineError> read = read_baseline(*options.baseline);
    if (!read.ok()) return fail("zandrel check: " + read.error().message);
    baseline = std::move(read).value();
  }
  std::optional<TracedRepository> traced =
      trace_or_report(options.root, options.strict, options.jobs);
  if (!traced) return EXIT_USAGE;
  const Manifest& manifest = traced->repository.manifest;
  const TraceReport& report = traced->report;
  std::optional<std::vector<bool>> new_findings;
  if (baseline) new_findings = mark_new_findings(*baseline, report.findings);

  const TerminalFacts facts = terminal_facts();
  std::optional<SourceRevision> revision;
  if (wants_revision(*format, outputs.value())) revision = source_revision(options.root);
  const std::string title = options.title.empty() ? root_name(options.root) : options.title;
  const auto context_for = [&](const TraceReport& rendered) {
    ReportContext context{.report = rendered, .manifest = manifest, .tool_version = version()};
    context.new_findings = new_findings;
    context.title = title;
    context.link_template = options.link_template;
    context.revision = revision;
    return context;
  };
  ReportContext on_stdout = context_for(report);
  on_stdout.colour = format->listing && use_colour(*color, facts);
  format->write(on_stdout, [](std::string_view piece) { write_stdout(piece); });

  // Files: never coloured.
  const ReportContext in_files = context_for(report);
  bool lost = false;
  for (const OutputFile& output : outputs.value()) {
    const Result<size_t, WriteError> written = write_file_atomically(
        output.path, [&](const TextSink& sink) { output.format->write(in_files, sink); });
    if (!written.ok()) {
      fail("zandrel check: " + written.error().message);
      lost = true;
    }
  }
  if (lost) return EXIT_USAGE;
  const int status =
      fails_gate(report.findings, *fail_on, new_findings) ? EXIT_FINDINGS : EXIT_CLEAN;
  keep_until_exit(std::move(traced));
  return status;
}

}  // namespace zandrel::cli
