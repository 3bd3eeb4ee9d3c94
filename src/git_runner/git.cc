#include "git_runner/git.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/text.h"

extern char** environ;

namespace zandrel {
namespace {

// Variables that point git at another repository, work tree, index, object
// store or history than the one of the directory it runs in. git sets some of
// them for its hooks, so a command run from a hook would otherwise read
// another repository than the root it was given.
// GIT_CONFIG points `git config` alone at another file, which would hide the
// repository's own configuration from the look-up of its filters below.
constexpr std::array<std::string_view, 14> REDIRECTING_VARIABLES = {
    "GIT_CONFIG",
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

// Options every git run gets before its subcommand. A repository is
// untrusted input, and so is its own configuration (.git/config, the
// worktree's and every file they include): these take out of its hands what
// it could make git run or write. A -c option outranks every configuration
// file.
constexpr std::array<std::string_view, 8> SAFE_OPTIONS = {
    // Standard output is a pipe, so git pages nothing; no pager, all the same.
    "--no-pager",
    // No refresh written back to the index by `git status`.
    "--no-optional-locks",
    // No file system monitor program or daemon.
    "-c", "core.fsmonitor=false",
    // No hooks: none can be found under /dev/null, whatever .git/hooks holds.
    "-c", "core.hooksPath=/dev/null",
    // `git diff` against the work tree refreshes the index despite
    // --no-optional-locks; without its automatic refresh it writes nothing.
    "-c", "diff.autoRefreshIndex=false"};

// Filters. git runs a clean filter whenever it hashes a work-tree file that
// may have changed (`git status`, `git diff` against the work tree), and the
// repository chooses the files with .gitattributes, which git has no option
// to ignore. A filter runs only when the configuration gives its driver a
// command, though, so the commands are what is taken away: each of the
// settings below that the repository's configuration gives a driver is given
// again with -c, with the value of the configuration the user owns (the
// scopes below, in git's order, the last one winning; "command" holds the
// GIT_CONFIG_* settings of the environment) or none. Settings the repository
// does not give come from those files alone already. So a filter installed
// by the user, such as Git LFS in the global configuration, still works, and
// a command the repository planted never runs. (git cannot unset a setting
// from the command line, and an empty "process" turns off "clean" and
// "smudge" as well: a driver whose process the repository sets and the
// user's configuration does not runs no command at all.)
//
// Textconv and external diff drivers are commands too: `git diff` callers
// pass --no-textconv and --no-ext-diff. And since git runs itself in each
// submodule to see whether its work tree changed, where that submodule's own
// configuration applies, callers comparing with the work tree pass
// --ignore-submodules=dirty.
constexpr std::array<std::string_view, 3> TRUSTED_SCOPES = {"system", "global", "command"};
constexpr std::array<std::string_view, 4> FILTER_VARIABLES = {"clean", "smudge", "process",
                                                              "required"};

// The status of a git that does not know an option.
constexpr int GIT_USAGE_STATUS = 129;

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

// The failure of a git that could not be started, for `reason`.
ProcessError cannot_start(std::string reason) {
  return ProcessError{"cannot run git: " + reason, std::move(reason)};
}

// Runs git in `directory` with SAFE_OPTIONS, then `args`.
// [impl->ZR-GIT-SAFE-001]
Result<GitOutput, ProcessError> spawn_git(const std::filesystem::path& directory,
                                          const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return cannot_start(os_error_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return cannot_start(os_error_text(err));
  }
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), SAFE_OPTIONS.begin(), SAFE_OPTIONS.end());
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
      const std::string message =
          "cannot enter " + directory.string() + ": " + os_error_text(errno);
      (void)!::write(STDERR_FILENO, message.data(), message.size());
      ::_exit(CHILD_CANNOT_ENTER);
    }
    ::execvpe("git", c_argv.data(), c_env.data());
    // The parent says "cannot run git: " before it.
    const std::string reason = os_error_text(errno);
    (void)!::write(STDERR_FILENO, reason.data(), reason.size());
    ::_exit(CHILD_CANNOT_EXEC);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    const int err = errno;
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return cannot_start(os_error_text(err));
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
    if (code == CHILD_CANNOT_EXEC && !complaint.empty())
      return cannot_start(std::string(complaint));
    if (complaint.empty()) complaint = "git exited with a failure status";
    return ProcessError{std::string(complaint)};
  }
  return GitOutput{code, std::move(captured.out), std::move(captured.err)};
}

// One setting of a filter driver as `git config --get-regexp` lists it.
struct FilterSetting {
  bool trusted = false;              // from a file of the user or the system, or the command line
  std::string driver;                // the subsection: filter.<driver>.<variable>
  std::string variable;              // lower case, as git lists it
  std::optional<std::string> value;  // none: written without "="
};

// The settings of filter drivers in `listing`, the output of `git config -z
// --get-regexp`, with --show-scope when `scoped` (otherwise none is trusted).
std::vector<FilterSetting> filter_settings(std::string_view listing, bool scoped) {
  std::vector<FilterSetting> settings;
  size_t at = 0;
  const auto next_field = [&]() {
    const size_t end = std::min(listing.find('\0', at), listing.size());
    const std::string_view field = listing.substr(at, end - at);
    at = end + 1;
    return field;
  };
  while (at < listing.size()) {
    FilterSetting setting;
    if (scoped) {
      const std::string_view scope = next_field();
      setting.trusted =
          std::find(TRUSTED_SCOPES.begin(), TRUSTED_SCOPES.end(), scope) != TRUSTED_SCOPES.end();
    }
    const std::string_view entry = next_field();
    const size_t newline = entry.find('\n');
    const std::string_view key = entry.substr(0, newline);
    if (newline != std::string_view::npos) setting.value = std::string(entry.substr(newline + 1));
    const size_t first_dot = key.find('.');
    const size_t last_dot = key.rfind('.');
    if (first_dot == last_dot) continue;  // filter.<variable>: no driver
    setting.driver = std::string(key.substr(first_dot + 1, last_dot - first_dot - 1));
    setting.variable = std::string(key.substr(last_dot + 1));
    settings.push_back(std::move(setting));
  }
  return settings;
}

// What the filter look-up found: the options to pass, or git's own failure
// to read the configuration, which is then the failure of the run it was for.
struct FilterOverrides {
  std::vector<std::string> options;
  std::optional<GitOutput> failed;
};

// The options that give each filter setting the repository's configuration
// gives the value of the trusted configuration alone (see TRUSTED_SCOPES),
// or none. Fails when git cannot be run, or when a driver's
// name cannot be written in a -c option.
// [impl->ZR-GIT-SAFE-001]
Result<FilterOverrides, ProcessError> filter_overrides(const std::filesystem::path& directory) {
  std::vector<std::string> list{"config", "-z", "--show-scope", "--get-regexp", "^filter\\."};
  Result<GitOutput, ProcessError> listed = spawn_git(directory, list);
  bool scoped = true;
  if (listed.ok() && listed.value().status == GIT_USAGE_STATUS) {
    // A git older than 2.26, without --show-scope: no setting is trusted.
    list.erase(list.begin() + 2);
    listed = spawn_git(directory, list);
    scoped = false;
  }
  if (!listed.ok()) return listed.error();
  // Status 1: no setting matches.
  if (listed.value().status != 0 && listed.value().status != 1) {
    return FilterOverrides{{}, std::move(listed).value()};
  }
  using Key = std::pair<std::string, std::string>;  // driver, variable
  std::map<Key, std::optional<std::string>> trusted;
  std::vector<Key> untrusted;
  for (FilterSetting& setting : filter_settings(listed.value().out, scoped)) {
    Key key{std::move(setting.driver), std::move(setting.variable)};
    if (setting.trusted) {
      trusted[key] = std::move(setting.value);  // the last wins
    } else if (std::find(FILTER_VARIABLES.begin(), FILTER_VARIABLES.end(), key.second) !=
                   FILTER_VARIABLES.end() &&
               std::find(untrusted.begin(), untrusted.end(), key) == untrusted.end()) {
      untrusted.push_back(std::move(key));
    }
  }
  FilterOverrides overrides;
  for (const Key& key : untrusted) {
    const auto& [driver, variable] = key;
    if (driver.find('=') != std::string::npos) {
      return ProcessError{
          "refusing to run git: the repository's git configuration defines filter '" + driver +
          "', whose commands cannot be switched off"};
    }
    std::string setting = "filter." + driver + "." + variable;
    const auto found = trusted.find(key);
    if (found == trusted.end()) {
      setting += variable == "required" ? "=false" : "=";
    } else if (found->second) {
      setting += "=" + *found->second;
    }
    overrides.options.push_back("-c");
    overrides.options.push_back(std::move(setting));
  }
  return overrides;
}

// filter_overrides of `directory`, asked of git once per directory: the
// configuration does not change while a command runs.
Result<FilterOverrides, ProcessError> cached_filter_overrides(
    const std::filesystem::path& directory) {
  static std::mutex mutex;
  static auto* const known = new std::map<std::string, FilterOverrides>();  // never freed
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = known->find(directory.string());
  if (found != known->end()) return found->second;
  Result<FilterOverrides, ProcessError> overrides = filter_overrides(directory);
  if (overrides.ok() && !overrides.value().failed) {
    known->emplace(directory.string(), overrides.value());
  }
  return overrides;
}

}  // namespace

Result<GitOutput, ProcessError> run_git_output(const std::filesystem::path& directory,
                                               const std::vector<std::string>& args) {
  Result<FilterOverrides, ProcessError> overrides = cached_filter_overrides(directory);
  if (!overrides.ok()) return overrides.error();
  if (overrides.value().failed) return *std::move(overrides).value().failed;
  std::vector<std::string> all = std::move(overrides).value().options;
  all.insert(all.end(), args.begin(), args.end());
  return spawn_git(directory, all);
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

}  // namespace zandrel
