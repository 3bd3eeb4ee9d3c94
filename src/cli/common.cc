#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/cli.h"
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

int fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  return EXIT_USAGE;
}

std::optional<Manifest> load_or_report(const std::string& root) {
  auto loaded = load(root);
  if (!loaded.ok()) {
    fail(loaded.error().message);
    return std::nullopt;
  }
  return std::move(loaded).value();
}

TraceReport trace_repository(const std::string& root, const Manifest& manifest) {
  StageSet stages = builtin_stage_set();
  for (const CustomStage& stage : manifest.custom_stages) stages.insert(stage.name);
  const ScanResult scan = scan_tree(root, manifest.roots, manifest.exclude, stages);
  return build_trace(manifest, scan);
}

}  // namespace zandrel::cli
