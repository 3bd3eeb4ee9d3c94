// Running git for zandrel, beside the command (the library starts no
// process): arguments go to the program directly, never
// through a shell, and git works on the repository of the directory it is
// run in whatever the environment says (the variables git sets for its hooks,
// such as GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE, are dropped). A
// repository and its own git configuration are untrusted input: git runs
// none of the programs that configuration names (file system monitor, hooks,
// clean, smudge and process filters) and writes nothing to the repository
// (no index refresh). The user's own configuration (system, global and
// GIT_CONFIG_* settings) is trusted, so the filters it installs still run.
// Callers that run `git diff` pass --no-textconv and --no-ext-diff, and
// those that compare with the work tree --ignore-submodules=dirty (git would
// otherwise run itself in each submodule, under that submodule's own
// configuration).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zandrel/result.h"

namespace zandrel {

// Why running git failed: one complete message.
struct ProcessError {
  std::string message;
  // Set when git could not be started at all (no such program, no
  // process to be had): why, in the system's words. The message is then
  // "cannot run git: " and this.
  std::optional<std::string> start_failure = std::nullopt;
};

// What a finished git run left: its exit status and both output streams.
struct GitOutput {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs `git` with `args` in `directory` and returns how it ended, whatever its
// exit status (when git cannot read the configuration, how that look-up
// ended). Fails when git cannot be started or does not exit normally, the
// message then saying what went wrong, and with "refusing to run git: ..."
// when the repository's configuration defines a filter whose commands
// cannot be switched off.
Result<GitOutput, ProcessError> run_git_output(const std::filesystem::path& directory,
                                               const std::vector<std::string>& args);

// Runs `git` with `args` in `directory` and returns what it wrote on
// standard output. Fails when git cannot be started or exits with a non-zero
// status; the message then holds git's own complaint.
Result<std::string, ProcessError> run_git(const std::filesystem::path& directory,
                                          const std::vector<std::string>& args);

}  // namespace zandrel
