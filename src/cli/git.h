// Running git for `zandrel diff`: arguments go to the program directly,
// never through a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace zandrel::cli {

struct ProcessError {
  std::string message;
};

// Runs `git` with `args` in `directory` and returns what it wrote on
// standard output. Fails when git cannot be started or exits with a non-zero
// status; the message then holds git's own complaint.
Result<std::string, ProcessError> run_git(const std::filesystem::path& directory,
                                          const std::vector<std::string>& args);

}  // namespace zandrel::cli
