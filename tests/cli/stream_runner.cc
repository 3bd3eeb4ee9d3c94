/*
 * Starts the zandrel binary in a forked child whose descriptors, environment, limits and directory
 * follow the setup, then gathers its output and exit status in the parent. Standard error goes to
 * a scratch file, and so does captured output; both are read after the child has ended. Terminal
 * output passes through a pseudo-terminal instead, which is opened before the fork so that both
 * processes hold it, and is drained before the wait.
 */
#include "cli/stream_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

using testing_support::slurp;

// The pseudo-terminal pair; the slave has output processing off, so the
// bytes read from the master are the bytes the command wrote.
struct Pty {
  // A value of -1 means not opened, as it stays for kinds other than Terminal.
  int master = -1;
  int slave = -1;
};

Pty open_pty() {
  Pty pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) std::abort();
  // The slave can be opened only after grantpt and unlockpt have succeeded on the master.
  pty.slave = ::open(::ptsname(pty.master), O_RDWR | O_NOCTTY);
  if (pty.slave < 0) std::abort();
  struct termios mode {};
  ::tcgetattr(pty.slave, &mode);
  // With OPOST left on, the terminal would turn each "\n" into "\r\n" and exact comparisons would
  // fail.
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(pty.slave, TCSANOW, &mode);
  return pty;
}

}  // namespace

RunResult run_zandrel_with(const std::vector<std::string>& args, const RunSetup& setup) {
  TempRepo scratch;
  const auto out_path = scratch.root() / "stdout";
  const auto err_path = scratch.root() / "stderr";
  Pty pty;
  if (setup.stdout_kind == StdoutKind::Terminal) pty = open_pty();

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    switch (setup.stdout_kind) {
      case StdoutKind::Capture:
        ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        break;
      case StdoutKind::Terminal:
        ::dup2(pty.slave, 1);
        ::close(pty.slave);
        ::close(pty.master);
        break;
      case StdoutKind::DevFull:
        ::dup2(::open("/dev/full", O_WRONLY), 1);
        break;
      case StdoutKind::DevNull:
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        break;
      case StdoutKind::Closed:
        ::close(1);
        break;
    }
    for (const auto& [name, value] : setup.env) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    if (setup.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);  // survives exec: a write past the limit fails instead
      // Soft and hard limit are equal, so the command cannot simply raise its own soft limit
      // again.
      const struct rlimit limit { *setup.file_size_limit, *setup.file_size_limit };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.address_space_limit) {
      const struct rlimit limit { *setup.address_space_limit, *setup.address_space_limit };
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // Status 127 marks a child that could not start the command. _exit leaves without flushing the
    // stdio buffers copied from the test process.
    if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) ::_exit(127);
    std::vector<std::string> argv{ZANDREL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into argv's strings, so argv must be complete first: a later insertion
    // could move them.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }

  RunResult result;
  // The parent's copy of the slave must be closed, or the read below would not end when the
  // command exits. Reading comes before waitpid because a command that fills the terminal's buffer
  // blocks until someone reads.
  if (setup.stdout_kind == StdoutKind::Terminal) {
    ::close(pty.slave);
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
      if (n > 0) {
        result.out.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the command has closed the terminal's last descriptor
      }
    }
    ::close(pty.master);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A command ended by a signal gives -1, which no exit status can equal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (setup.stdout_kind == StdoutKind::Capture) result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

}  // namespace zandrel::testing
