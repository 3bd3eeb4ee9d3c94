// `zandrel check`: the traceability report in the chosen format on standard
// output, further renderings of the same report in files (--output), and
// the exit status the gate (--fail-on, --baseline) gives it.
#include "common/check.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "cli/cli.h"
#include "common/file_write.h"
#include "output/report_formats.h"
#include "output/terminal.h"
#include "trace/baseline.h"
#include "trace/gate.h"

#ifndef ZANDREL_VERSION
#define ZANDREL_VERSION "0.0.0"
#endif

namespace zandrel::cli {
namespace {

// One --output: a further rendering of the report and the file it goes to.
struct OutputFile {
  const ReportFormat* format;
  std::string path;  // as given
};

// A command line that cannot be carried out; one complete message.
struct UsageError {
  std::string message;
};

std::string known_formats() {
  std::string names;
  for (const std::string& name : report_format_names()) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

// Reads the --output options and makes sure, before anything is scanned,
// that each names a known format and a file that can be written, and that
// no two write the same file.
Result<std::vector<OutputFile>, UsageError> plan_outputs(const std::vector<std::string>& specs) {
  std::vector<OutputFile> outputs;
  std::set<std::filesystem::path> files;
  for (const std::string& spec : specs) {
    const size_t eq = spec.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size()) {
      return UsageError{"--output '" + spec + "' is not FORMAT=PATH"};
    }
    const std::string name = spec.substr(0, eq);
    const ReportFormat* format = find_report_format(name);
    if (format == nullptr) {
      return UsageError{"--output '" + spec + "': unknown format '" + name + "' (expected " +
                        known_formats() + ")"};
    }
    std::string path = spec.substr(eq + 1);
    const Result<std::filesystem::path, WriteError> file = check_writable(path);
    if (!file.ok()) return UsageError{file.error().message};
    if (!files.insert(file.value()).second) {
      return UsageError{"--output '" + spec + "' writes the same file as an earlier --output"};
    }
    outputs.push_back(OutputFile{format, std::move(path)});
  }
  return outputs;
}

TerminalFacts terminal_facts() {
  TerminalFacts facts;
  facts.is_terminal = stdout_is_terminal();
  facts.no_color = std::getenv("NO_COLOR") != nullptr;
  if (const char* term = std::getenv("TERM")) facts.term = term;
  return facts;
}

// What every rendering of this run draws on; `report` is the one to render.
ReportContext context_for(const TraceReport& report, const Manifest& manifest,
                          const std::optional<std::vector<bool>>& new_findings) {
  ReportContext context{.report = report, .manifest = manifest, .tool_version = ZANDREL_VERSION};
  context.new_findings = new_findings;
  return context;
}

}  // namespace

int run_check(const CheckOptions& options) {
  const ReportFormat* format = find_report_format(options.format);
  ZANDREL_CHECK(format != nullptr, "the command line accepts only known formats");
  const std::optional<FailOn> fail_on = parse_fail_on(options.fail_on);
  ZANDREL_CHECK(fail_on.has_value(), "the command line accepts only known thresholds");
  const std::optional<ColorMode> color = parse_color_mode(options.color);
  ZANDREL_CHECK(color.has_value(), "the command line accepts only known colour modes");

  const Result<std::vector<OutputFile>, UsageError> outputs = plan_outputs(options.outputs);
  if (!outputs.ok()) return fail("zandrel check: " + outputs.error().message);
  std::optional<Baseline> baseline;
  if (options.baseline) {
    if (options.baseline->empty()) return fail("zandrel check: --baseline '' names no file");
    Result<Baseline, BaselineError> read = read_baseline(*options.baseline);
    if (!read.ok()) return fail("zandrel check: " + read.error().message);
    baseline = std::move(read).value();
  }
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;
  const TraceReport report = trace_repository(options.root, *manifest);
  std::optional<std::vector<bool>> new_findings;
  if (baseline) new_findings = mark_new_findings(*baseline, report.findings);

  // Standard output: for a person at a terminal, the listing's repository
  // texts cannot drive the terminal; for anyone else, the bytes as they are.
  const TerminalFacts facts = terminal_facts();
  const bool listing = format->name == "text";
  const std::optional<TraceReport> shown =
      facts.is_terminal && listing ? std::optional(report_for_terminal(report)) : std::nullopt;
  ReportContext on_stdout = context_for(shown ? *shown : report, *manifest, new_findings);
  on_stdout.colour = use_colour(*color, facts);
  write_stdout(format->render(on_stdout));

  // Files: never coloured, the report's bytes as they are.
  const ReportContext in_files = context_for(report, *manifest, new_findings);
  bool lost = false;
  for (const OutputFile& output : outputs.value()) {
    const Result<size_t, WriteError> written =
        write_file_atomically(output.path, output.format->render(in_files));
    if (!written.ok()) {
      fail("zandrel check: " + written.error().message);
      lost = true;
    }
  }
  if (lost) return EXIT_USAGE;
  return fails_gate(report.findings, *fail_on, new_findings) ? EXIT_FINDINGS : EXIT_CLEAN;
}

}  // namespace zandrel::cli
