// `zandrel check`: the traceability report in the chosen format on standard
// output, further renderings of the same report in files (--output), and
// the exit status the gate (--fail-on, --baseline) gives it.
#include "common/check.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/cli.h"
#include "cli/git.h"
#include "common/check.h"
#include "common/file_write.h"
#include "common/text.h"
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

// A file the command reads, which no --output may replace.
struct InputFile {
  std::string path;  // as the command names it
  std::string what;  // "the manifest", "the baseline"
};

// Reads the --output options and makes sure, before anything is scanned,
// that each names a known format and a file that can be written, that no
// two write the same file, and that none would replace one of `inputs`
// (directly, or through a symbolic or hard link to it).
Result<std::vector<OutputFile>, UsageError> plan_outputs(const std::vector<std::string>& requests,
                                                         const std::vector<InputFile>& inputs) {
  std::vector<OutputFile> outputs;
  std::set<std::filesystem::path> files;
  for (const std::string& request : requests) {
    const size_t eq = request.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == request.size()) {
      return UsageError{"--output '" + request + "' is not FORMAT=PATH"};
    }
    const std::string name = request.substr(0, eq);
    const ReportFormat* format = find_report_format(name);
    if (format == nullptr) {
      return UsageError{"--output '" + request + "': unknown format '" + name + "' (expected " +
                        known_formats() + ")"};
    }
    std::string path = request.substr(eq + 1);
    for (const InputFile& input : inputs) {
      std::error_code ec;
      if (std::filesystem::equivalent(path, input.path, ec) && !ec) {
        return UsageError{"--output '" + request + "' would overwrite " + input.path + ", " +
                          input.what + " this command reads"};
      }
    }
    const Result<std::filesystem::path, WriteError> file = check_writable(path);
    if (!file.ok()) return UsageError{file.error().message};
    if (!files.insert(file.value()).second) {
      return UsageError{"--output '" + request + "' writes the same file as an earlier --output"};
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

// Only the html report shows the commit, and asking git costs a process or two.
bool wants_revision(const ReportFormat& format, const std::vector<OutputFile>& outputs) {
  if (format.name == "html") return true;
  for (const OutputFile& output : outputs) {
    if (output.format->name == "html") return true;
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
  std::optional<Repository> repository = load_repository_or_report(options.root, options.strict);
  if (!repository) return EXIT_USAGE;
  const Manifest& manifest = repository->manifest;
  std::optional<TraceReport> traced = trace_repository(options.root, *repository, options.jobs);
  if (!traced) return EXIT_USAGE;
  const TraceReport& report = *traced;
  std::optional<std::vector<bool>> new_findings;
  if (baseline) new_findings = mark_new_findings(*baseline, report.findings);

  const TerminalFacts facts = terminal_facts();
  std::optional<SourceRevision> revision;
  if (wants_revision(*format, outputs.value())) revision = source_revision(options.root);
  const std::string title = options.title.empty() ? root_name(options.root) : options.title;
  const auto context_for = [&](const TraceReport& rendered) {
    ReportContext context{
        .report = rendered, .manifest = manifest, .tool_version = ZANDREL_VERSION};
    context.new_findings = new_findings;
    context.title = title;
    context.link_template = options.link_template;
    context.revision = revision;
    return context;
  };
  ReportContext on_stdout = context_for(report);
  on_stdout.colour = use_colour(*color, facts);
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
  keep_until_exit(std::move(repository));
  return status;
}

}  // namespace zandrel::cli
