#include "cli/git.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"

namespace zandrel::cli {
namespace {

struct Captured {
  std::string out;
  std::string err;
};

// Reads both pipes to their ends without letting either fill up.
Captured drain(int out_fd, int err_fd) {
  Captured captured;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&captured.out, &captured.err};
  int open_count = 2;
  char buffer[1 << 16];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return captured;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return captured;
}

}  // namespace

Result<std::string, ProcessError> run_git(const std::filesystem::path& directory,
                                          const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return ProcessError{"cannot run git: " + os_error_text(errno)};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return ProcessError{"cannot run git: " + os_error_text(err)};
  }
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> c_argv;
  for (std::string& a : argv) c_argv.push_back(a.data());
  c_argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    if (::chdir(directory.c_str()) != 0) {
      const std::string message = "cannot enter " + directory.string() + ": " + os_error_text(errno);
      (void)!::write(STDERR_FILENO, message.data(), message.size());
      ::_exit(126);
    }
    ::execvp("git", c_argv.data());
    const std::string message = "cannot run git: " + os_error_text(errno);
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    const int err = errno;
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return ProcessError{"cannot run git: " + os_error_text(err)};
  }
  Captured captured = drain(out_pipe[0], err_pipe[0]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string_view complaint = trim_white_space(captured.err);
    if (complaint.empty()) complaint = "git exited with a failure status";
    return ProcessError{std::string(complaint)};
  }
  return std::move(captured.out);
}

}  // namespace zandrel::cli
