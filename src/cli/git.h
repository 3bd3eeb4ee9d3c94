// Running git for `zandrel diff`: arguments go to the program directly,
// never through a shell, and git works on the repository of the directory it
// is run in whatever the environment says (the variables git sets for its
// hooks, such as GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE, are dropped).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace zandrel::cli {

struct ProcessError {
  std::string message;
};

// What a finished git run left: its exit status and both output streams.
struct GitOutput {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs `git` with `args` in `directory` and returns how it ended, whatever its
// exit status. Fails only when git cannot be started or does not exit
// normally; the message then says what went wrong.
Result<GitOutput, ProcessError> run_git_output(const std::filesystem::path& directory,
                                               const std::vector<std::string>& args);

// Runs `git` with `args` in `directory` and returns what it wrote on
// standard output. Fails when git cannot be started or exits with a non-zero
// status; the message then holds git's own complaint.
Result<std::string, ProcessError> run_git(const std::filesystem::path& directory,
                                          const std::vector<std::string>& args);

}  // namespace zandrel::cli
