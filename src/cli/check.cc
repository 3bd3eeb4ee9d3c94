// `zandrel check`: the traceability report in the chosen format on standard
// output, further renderings of the same report in files (--output), and
// the exit status the gate (--fail-on, --baseline) gives it.
#include "zandrel/check.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "cli/output_plan.h"
#include "cli/test_results_input.h"
#include "cli/waiver_day.h"
#include "common/file_write.h"
#include "common/text.h"
#include "git_runner/git.h"
#include "output/output.h"
#include "output/terminal.h"
#include "trace/baseline.h"
#include "trace/gate.h"
#include "zandrel/lock_comparison.h"
#include "zandrel/output/formats.h"
#include "zandrel/version.h"
#include "zandrel/waivers.h"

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

// The JSON report of `report` (as --format json writes it) with only the
// findings the baseline holds, flagged false in `is_new`: the baseline to
// compare later runs with, without what was fixed and without what is new.
std::string known_findings_report(const TraceReport& report, const std::vector<bool>& is_new) {
  std::vector<const RequirementTrace*> entries;
  entries.reserve(report.requirements.size());
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  std::vector<const Finding*> known;
  for (size_t i = 0; i < report.findings.size(); ++i) {
    if (!is_new[i]) known.push_back(&report.findings[i]);
  }
  return render_json_with_findings(report, entries, known) + "\n";
}

// What standard error tells of the baseline findings a run no longer has.
std::string fixed_summary(size_t fixed, const std::optional<std::string>& updated) {
  std::string line = "zandrel check: " + std::to_string(fixed) + " baseline finding(s) fixed; ";
  line += updated ? "the refreshed baseline is in " + *updated
                  : std::string("refresh the baseline with --baseline-update");
  return line;
}

// Warns on standard error when `option` was given a value that none of the
// formats written reads (--title with text alone, say): it would change
// nothing, which the user would not otherwise see.
void warn_if_unread(std::string_view option, ContextField field, const ReportFormat& format,
                    const std::vector<OutputFile>& outputs) {
  std::vector<std::string> written{std::string(format.name)};
  if (reads_field(format, field)) return;
  for (const OutputFile& output : outputs) {
    if (reads_field(*output.format, field)) return;
    const std::string name(output.format->name);
    if (std::find(written.begin(), written.end(), name) == written.end()) written.push_back(name);
  }
  const std::vector<std::string> readers = report_formats_reading(field);
  warn("zandrel check: warning: " + std::string(option) +
       " is ignored: " + join_as_list(written, "and") + (written.size() == 1 ? " does" : " do") +
       " not read it (" + join_as_list(readers, "and") + (readers.size() == 1 ? " does)" : " do)"));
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
  std::optional<std::string> baseline_update;
  if (options.baseline_update) {
    if (!options.baseline) return fail("zandrel check: --baseline-update needs --baseline");
    const Result<std::string, UsageError> planned =
        plan_baseline_update(*options.baseline_update, {inputs.front()}, outputs.value());
    if (!planned.ok()) return fail("zandrel check: " + planned.error().message);
    baseline_update = planned.value();
  }
  if (!options.title.empty()) {
    warn_if_unread("--title", ContextField::TITLE, *format, outputs.value());
  }
  if (!options.link_template.empty()) {
    warn_if_unread("--link-template", ContextField::LINK_TEMPLATE, *format, outputs.value());
  }
  const std::optional<CalendarDate> today = waiver_day_or_report("zandrel check", options.today);
  if (!today) return EXIT_USAGE;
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
  std::optional<TraceReport> bound =
      bind_test_results_or_report("zandrel check", options.root, options.test_results,
                                  traced->repository, std::move(traced->report));
  if (!bound) return EXIT_USAGE;
  traced->report = apply_waivers(std::move(bound).value(), traced->repository.manifest, *today);
  const Manifest& manifest = traced->repository.manifest;
  const std::optional<std::optional<Lock>> lock =
      read_lock_or_report("zandrel check", options.root);
  if (!lock) return EXIT_USAGE;
  if (*lock) {
    LockComparison compared = compare_with_lock(std::move(traced->report), manifest, **lock);
    traced->report = std::move(compared.report);
    if (!compared.not_in_lock.empty()) {
      warn("zandrel check: " + std::to_string(compared.not_in_lock.size()) +
           " requirement(s) are not in " + lock_path(options.root).string() +
           "; 'zandrel ack --dry-run' lists them");
    }
  }
  const TraceReport& report = traced->report;
  std::optional<std::vector<bool>> new_findings;
  std::vector<FindingKey> fixed;
  if (baseline) {
    new_findings = mark_new_findings(*baseline, report.findings);
    fixed = fixed_findings(*baseline, report.findings);
  }
  const bool fails = fails_gate(report.findings, *fail_on, new_findings);
  std::optional<GateVerdict> verdict;
  if (*fail_on == FailOn::Never) {
    verdict = GateVerdict::ReportOnly;
  } else if (baseline) {
    verdict = fails ? GateVerdict::Fail : GateVerdict::Pass;
  }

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
    context.verdict = verdict;
    if (options.baseline) {
      context.baseline_name = *options.baseline;
      context.fixed_findings = fixed;
    }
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
  if (baseline_update) {
    const Result<size_t, WriteError> written = write_file_atomically(
        *baseline_update,
        [&](const TextSink& sink) { sink(known_findings_report(report, *new_findings)); });
    if (!written.ok()) {
      fail("zandrel check: " + written.error().message);
      lost = true;
    }
  }
  if (lost) return EXIT_USAGE;
  if (!fixed.empty()) warn(fixed_summary(fixed.size(), baseline_update));
  const int status = fails ? EXIT_FINDINGS : EXIT_CLEAN;
  keep_until_exit(std::move(traced));
  return status;
}

}  // namespace zandrel::cli
