#include "cli/git.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "common/text.h"

extern char** environ;

namespace zandrel::cli {
namespace {

// Variables that point git at another repository, work tree, index, object
// store or history than the one of the directory it runs in. git sets some of
// them for its hooks, so a command run from a hook would otherwise read
// another repository than the root it was given.
constexpr std::array<std::string_view, 13> REDIRECTING_VARIABLES = {
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_COMMON_DIR",
    "GIT_OBJECT_DIRECTORY",
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_GRAFT_FILE",
    "GIT_SHALLOW_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE"};

// The environment of this process without the redirecting variables.
std::vector<std::string> git_environment() {
  std::vector<std::string> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool redirecting = false;
    for (std::string_view variable : REDIRECTING_VARIABLES) redirecting |= name == variable;
    if (!redirecting) kept.emplace_back(text);
  }
  return kept;
}

// Exit statuses the child uses when it cannot enter the directory or start
// git (its message is then on standard error); git itself does not use them.
constexpr int CHILD_CANNOT_ENTER = 126;
constexpr int CHILD_CANNOT_EXEC = 127;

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

Result<GitOutput, ProcessError> run_git_output(const std::filesystem::path& directory,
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
  std::vector<std::string> env = git_environment();
  std::vector<char*> c_env;
  for (std::string& e : env) c_env.push_back(e.data());
  c_env.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    if (::chdir(directory.c_str()) != 0) {
      const std::string message = "cannot enter " + directory.string() + ": " + os_error_text(errno);
      (void)!::write(STDERR_FILENO, message.data(), message.size());
      ::_exit(CHILD_CANNOT_ENTER);
    }
    ::execvpe("git", c_argv.data(), c_env.data());
    const std::string message = "cannot run git: " + os_error_text(errno);
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(CHILD_CANNOT_EXEC);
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
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == -1 || code == CHILD_CANNOT_ENTER || code == CHILD_CANNOT_EXEC) {
    std::string_view complaint = trim_white_space(captured.err);
    if (complaint.empty()) complaint = "git exited with a failure status";
    return ProcessError{std::string(complaint)};
  }
  return GitOutput{code, std::move(captured.out), std::move(captured.err)};
}

Result<std::string, ProcessError> run_git(const std::filesystem::path& directory,
                                          const std::vector<std::string>& args) {
  Result<GitOutput, ProcessError> ran = run_git_output(directory, args);
  if (!ran.ok()) return ran.error();
  GitOutput& output = ran.value();
  if (output.status != 0) {
    std::string_view complaint = trim_white_space(output.err);
    if (complaint.empty()) complaint = "git exited with a failure status";
    return ProcessError{std::string(complaint)};
  }
  return std::move(output.out);
}

}  // namespace zandrel::cli
