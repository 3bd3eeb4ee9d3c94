// `zandrel check`: the traceability report in the chosen format.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "cli/git.h"
#include "common/check.h"
#include "common/text.h"
#include "output/report_formats.h"

#ifndef ZANDREL_VERSION
#define ZANDREL_VERSION "0.0.0"
#endif

namespace zandrel::cli {
namespace {

// Colour only for people: a terminal, and NO_COLOR not set at all.
bool use_colour() {
  return std::getenv("NO_COLOR") == nullptr && ::isatty(STDOUT_FILENO) == 1;
}

// The commit `root` is checked out at and whether its tree has changes
// (untracked files included); absent when git cannot tell (not a work tree,
// no commit yet, no git).
std::optional<SourceRevision> source_revision(const std::string& root) {
  auto head = run_git(root, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
  if (!head.ok()) return std::nullopt;
  SourceRevision revision{.commit = std::string(trim_white_space(head.value()))};
  if (revision.commit.empty()) return std::nullopt;
  auto status = run_git(root, {"status", "--porcelain", "--untracked-files=normal", "--", "."});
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
      return fail("--link-template needs {path} where the file goes, in '" +
                  options.link_template + "'");
    }
  }
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;
  const TraceReport report = trace_repository(options.root, *manifest);
  ReportContext context{.report = report, .manifest = *manifest, .tool_version = ZANDREL_VERSION};
  context.colour = use_colour();
  context.title = options.title.empty() ? root_name(options.root) : options.title;
  context.link_template = options.link_template;
  if (options.format == "html") context.revision = source_revision(options.root);
  write_stdout(format->render(context));
  return report.findings.empty() ? EXIT_CLEAN : EXIT_FINDINGS;
}

}  // namespace zandrel::cli
