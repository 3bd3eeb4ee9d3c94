/*
 * Gives the commands their shared plumbing: output to the standard streams, and loading or tracing
 * a repository with problems reported on standard error. A command either loads with
 * load_or_report and passes the result to trace_loaded_or_report, or does both steps at once with
 * trace_or_report. Each of the three returns nullopt after printing the error, so a caller has
 * only to choose its exit status. Git enters as a callback in the trace options. The one piece of
 * shared state is the first failed write to standard output, kept for stdout_failure.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "cli/cli.h"
#include "common/stream_text.h"
#include "common/text.h"
#include "git_runner/git.h"
#include "git_runner/tracked_files.h"

namespace zandrel::cli {

namespace {

// Set at most once and never cleared, so it holds the earliest error rather than a later
// consequence of it.
std::optional<WriteError> first_stdout_failure;

}  // namespace

void write_stdout(std::string_view text) {
  // After one failure all later text is dropped, so output never resumes after a gap.
  if (first_stdout_failure) return;
  const Result<size_t, WriteError> written = write_all(STDOUT_FILENO, text, "standard output");
  if (!written.ok()) first_stdout_failure = written.error();
}

std::optional<WriteError> stdout_failure() { return first_stdout_failure; }

void guard_standard_descriptors() {
  // Ascending order matters: open returns the lowest free descriptor, so with lower ones already
  // filled it normally lands on fd itself. A slot left closed could be taken by the next file
  // opened, and output meant for the stream would go into that file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The access mode is the reverse of the stream's use: reading standard input or writing
    // standard output then fails with an error, instead of looking like empty input or a
    // successful write.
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

void print_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) warn("warning: " + warning);
}

// The files git tracks in `root`, or the manifest error that says why they
// cannot be had.
// [impl->ZR-SCAN-GIT-001]
Result<std::vector<std::string>, TraceError> git_tracked_files(const std::filesystem::path& root) {
  const std::string setting = "manifest_error: scan.git_tracked_only is true, but ";
  const Result<std::string, ProcessError> inside =
      run_git(root, {"rev-parse", "--is-inside-work-tree"});
  if (!inside.ok()) {
    const ProcessError& error = inside.error();
    // Separates a git that never started from one that ran and refused, which gets the message
    // below with git's complaint.
    if (error.start_failure) {
      return TraceError{setting + "git cannot be run: " + *error.start_failure, {}};
    }
    return TraceError{
        setting + "git finds no work tree at '" + root.string() + "' (" + error.message + ")", {}};
  }
  // Exit status alone is not enough: inside a .git directory git succeeds but prints "false". The
  // trim removes the newline after the answer.
  if (trim_white_space(inside.value()) != "true") {
    return TraceError{setting + "git finds no work tree at '" + root.string() + "'", {}};
  }
  // With -z the paths end in NUL and are not quoted, so unusual names arrive unchanged.
  const Result<std::string, ProcessError> listed = run_git(root, {"ls-files", "-z"});
  if (!listed.ok()) {
    return TraceError{setting + "git cannot list the tracked files: " + listed.error().message, {}};
  }
  return parse_ls_files(listed.value());
}

// The command's options for the library: tracked files come from git.
TraceOptions trace_options(bool strict, unsigned jobs) {
  return TraceOptions{
      .load = LoadOptions{.strict = strict}, .jobs = jobs, .tracked_files = git_tracked_files};
}

}  // namespace

std::optional<LoadedRepository> load_or_report(const std::string& root, bool strict,
                                               LoadFor purpose) {
  TraceOptions options = trace_options(strict, 0);
  // Without the callback, a load for the manifest alone cannot call git through these options.
  if (purpose == LoadFor::MANIFEST) options.tracked_files = nullptr;
  Result<LoadedRepository, TraceError> loaded = load_repository(root, options);
  if (!loaded.ok()) {
    print_warnings(loaded.error().warnings);
    fail(loaded.error().message);
    return std::nullopt;
  }
  print_warnings(loaded.value().manifest.warnings);
  return std::move(loaded).value();
}

std::optional<std::string> unfollowed_links_warning(const std::vector<std::string>& links) {
  if (links.empty()) return std::nullopt;
  // Overlapping roots meet a link once per root.
  std::vector<std::string_view> distinct;
  // The views point into `links`, which outlives them; `distinct` keeps first-seen order, which
  // the set does not.
  std::unordered_set<std::string_view> seen;
  for (const std::string& link : links) {
    if (seen.insert(link).second) distinct.push_back(link);
  }
  // The count covers every distinct link, though the names stop at the limit. Links a, b, a give
  // "2 symbolic links were not followed: a, b" when the limit is at least 2.
  std::string text = std::to_string(distinct.size());
  text += distinct.size() == 1 ? " symbolic link was not followed: "
                               : " symbolic links were not followed: ";
  for (size_t i = 0; i < distinct.size() && i < UNFOLLOWED_LINKS_NAMED; ++i) {
    if (i != 0) text += ", ";
    text += distinct[i];
  }
  if (distinct.size() > UNFOLLOWED_LINKS_NAMED) text += ", \u2026";
  return text;
}

namespace {

void warn_of_links(const std::vector<std::string>& links) {
  if (std::optional<std::string> warning = unfollowed_links_warning(links)) {
    warn("warning: " + *warning);
  }
}

}  // namespace

std::optional<TraceReport> trace_loaded_or_report(const std::string& root,
                                                  const LoadedRepository& loaded, unsigned jobs) {
  Result<ScannedReport, TraceError> traced = trace_loaded_repository(root, loaded, jobs);
  if (!traced.ok()) {
    // The warnings were said when the manifest was loaded.
    fail(traced.error().message);
    return std::nullopt;
  }
  warn_of_links(traced.value().unfollowed_links);
  return std::move(traced.value().report);
}

std::optional<TracedRepository> trace_or_report(const std::string& root, bool strict,
                                                unsigned jobs) {
  Result<TracedRepository, TraceError> traced = trace_repository(root, trace_options(strict, jobs));
  if (!traced.ok()) {
    print_warnings(traced.error().warnings);
    fail(traced.error().message);
    return std::nullopt;
  }
  // Loading happens inside this trace, so the manifest's warnings are still unsaid here, unlike in
  // trace_loaded_or_report.
  print_warnings(traced.value().repository.manifest.warnings);
  warn_of_links(traced.value().unfollowed_links);
  return std::move(traced).value();
}

}  // namespace zandrel::cli
