// Runs the real zandrel binary where cli_runner cannot: with standard output
// on a terminal, on /dev/full or closed, with a changed environment, or
// under a file size or memory limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {

enum class StdoutKind {
  Capture,   // a file, read back into RunResult::out
  Terminal,  // a pseudo-terminal (output processing off), read back into out
  DevFull,   // /dev/full: every write fails with "No space left on device"
  Closed,    // descriptor 1 closed
  DevNull,   // /dev/null
};

struct RunSetup {
  StdoutKind stdout_kind = StdoutKind::Capture;
  // Variables to set (a value) or to remove (nullopt) in the command's
  // environment; the rest is inherited.
  std::vector<std::pair<std::string, std::optional<std::string>>> env = {};
  std::optional<uint64_t> file_size_limit =
      std::nullopt;  // bytes; writes beyond it fail with EFBIG
  std::optional<uint64_t> address_space_limit =
      std::nullopt;                // bytes of virtual memory; allocations beyond it fail
  std::filesystem::path cwd = {};  // the test's own when empty
};

// Runs zandrel with `args` as `setup` says; standard input is empty.
RunResult run_zandrel_with(const std::vector<std::string>& args, const RunSetup& setup);

}  // namespace zandrel::testing
