#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/cli.h"
#include "cli/git.h"
#include "common/stream_text.h"
#include "common/text.h"
#include "git_diff/tracked_files.h"
#include "scan/parallel_scan.h"
#include "scan/scan.h"

namespace zandrel::cli {

namespace {

std::optional<WriteError> first_stdout_failure;

}  // namespace

void write_stdout(std::string_view text) {
  if (first_stdout_failure) return;
  const Result<size_t, WriteError> written = write_all(STDOUT_FILENO, text, "standard output");
  if (!written.ok()) first_stdout_failure = written.error();
}

std::optional<WriteError> stdout_failure() { return first_stdout_failure; }

void guard_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

void warn(std::string_view message) {
  const std::string shown = stream_text(message);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(shown.size()), shown.data());
}

int fail(std::string_view message) {
  warn(message);
  return EXIT_USAGE;
}

namespace {

void print_warnings(const Manifest& manifest) {
  for (const std::string& warning : manifest.warnings) warn("warning: " + warning);
}

// The files git tracks in `root`, or the manifest error that says why they
// cannot be had.
Result<std::vector<std::string>, ManifestError> git_tracked_files(const std::string& root) {
  constexpr std::string_view CANNOT_RUN = "cannot run git: ";
  const std::string setting = "manifest_error: scan.git_tracked_only is true, but ";
  const Result<std::string, ProcessError> inside =
      run_git(root, {"rev-parse", "--is-inside-work-tree"});
  if (!inside.ok()) {
    const std::string& complaint = inside.error().message;
    if (complaint.starts_with(CANNOT_RUN)) {
      return ManifestError{setting + "git cannot be run: " + complaint.substr(CANNOT_RUN.size())};
    }
    return ManifestError{setting + "git finds no work tree at '" + root + "' (" + complaint + ")"};
  }
  if (trim_white_space(inside.value()) != "true") {
    return ManifestError{setting + "git finds no work tree at '" + root + "'"};
  }
  const Result<std::string, ProcessError> listed = run_git(root, {"ls-files", "-z"});
  if (!listed.ok()) {
    return ManifestError{setting + "git cannot list the tracked files: " + listed.error().message};
  }
  return parse_ls_files(listed.value());
}

}  // namespace

std::optional<Manifest> load_or_report(const std::string& root, bool strict) {
  auto loaded = load(root, LoadOptions{.strict = strict});
  if (!loaded.ok()) {
    fail(loaded.error().message);
    return std::nullopt;
  }
  print_warnings(loaded.value());
  return std::move(loaded).value();
}

std::optional<Repository> load_repository_or_report(const std::string& root, bool strict) {
  auto loaded = load(root, LoadOptions{.strict = strict});
  if (!loaded.ok()) {
    fail(loaded.error().message);
    return std::nullopt;
  }
  Repository repository{std::move(loaded).value(), {}};
  repository.scan = scan_options(repository.manifest);
  if (repository.manifest.git_tracked_only) {
    auto tracked = git_tracked_files(root);
    if (!tracked.ok()) {
      fail(tracked.error().message);
      return std::nullopt;
    }
    repository.scan.tracked_files = std::move(tracked).value();
  }
  print_warnings(repository.manifest);
  return repository;
}

StageSet scan_stages(const Manifest& manifest) {
  StageSet stages = builtin_stage_set();
  for (const CustomStage& stage : manifest.custom_stages) stages.insert(stage.name);
  return stages;
}

unsigned available_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof(cores), &cores) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&cores), 1));
}

std::optional<TraceReport> trace_repository(const std::string& root, const Repository& repository,
                                            unsigned jobs) {
  const Manifest& manifest = repository.manifest;
  if (const std::optional<TraceLimitError> error = check_trace_limits(manifest)) {
    fail(error->message);
    return std::nullopt;
  }
#if defined(__GLIBC__)
  // Reading a large manifest leaves tens of megabytes free in the main
  // malloc arena that the reading threads cannot use from theirs: give those
  // pages back before the scan, so that they do not add to its peak.
  malloc_trim(0);
#endif
  return build_trace(
      manifest, scan_tree_parallel(root, manifest.roots, manifest.exclude, scan_stages(manifest),
                                   repository.scan, jobs == 0 ? available_cores() : jobs));
}

}  // namespace zandrel::cli
