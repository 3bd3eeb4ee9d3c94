#include "cli/terminal_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zandrel::testing {
namespace {

// The two ends of the child's standard output: the parent reads `read_fd`,
// the child writes to `write_fd`.
struct OutputEnds {
  int read_fd = -1;
  int write_fd = -1;
};

std::optional<OutputEnds> open_output(OutputTo to) {
  OutputEnds ends;
  if (to == OutputTo::Pipe) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    ends.read_fd = fds[0];
    ends.write_fd = fds[1];
    return ends;
  }
  struct termios raw {};
  ::cfmakeraw(&raw);  // no "\r" added before line feeds
  if (::openpty(&ends.read_fd, &ends.write_fd, nullptr, &raw, nullptr) != 0) return std::nullopt;
  return ends;
}

// Everything the child writes until its end closes. A terminal reports the
// close as EIO, a pipe as the end of the file.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

}  // namespace

RunResult run_zandrel_with_output(OutputTo to, const std::vector<std::string>& args,
                                  const std::vector<EnvSetting>& env) {
  const std::optional<OutputEnds> ends = open_output(to);
  if (!ends) {
    RunResult failed;
    failed.err = std::string("cannot open the output: ") + std::strerror(errno);
    return failed;
  }
  TempRepo scratch;
  const auto err_path = scratch.root() / "stderr";

  std::vector<std::string> argv{ZANDREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argv_ptrs;
  for (std::string& a : argv) argv_ptrs.push_back(a.data());
  argv_ptrs.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    RunResult failed;
    failed.err = std::string("cannot start the command: ") + std::strerror(errno);
    ::close(ends->read_fd);
    ::close(ends->write_fd);
    return failed;
  }
  if (pid == 0) {
    for (const EnvSetting& setting : env) {
      if (setting.value) {
        ::setenv(setting.name.c_str(), setting.value->c_str(), 1);
      } else {
        ::unsetenv(setting.name.c_str());
      }
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(ends->write_fd, 1);
    ::dup2(err, 2);
    for (int fd : {in, err, ends->read_fd, ends->write_fd}) {
      if (fd > 2) ::close(fd);
    }
    ::execv(argv_ptrs[0], argv_ptrs.data());
    ::_exit(127);
  }
  ::close(ends->write_fd);  // so that the read ends when the child's copy closes
  RunResult result;
  result.out = read_all(ends->read_fd);
  ::close(ends->read_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err_in(err_path, std::ios::binary);
  std::ostringstream err_text;
  err_text << err_in.rdbuf();
  result.err = err_text.str();
  return result;
}

}  // namespace zandrel::testing
