// Runs the real zandrel binary with its standard output on a pseudo-terminal
// or a pipe instead of a file, for tests of what the command does only for
// a person at a terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {

enum class OutputTo { Terminal, Pipe };

// One environment variable for the child: set to `value`, or unset when
// there is none.
struct EnvSetting {
  std::string name;
  std::optional<std::string> value;
};

// Runs the zandrel binary with `args`, standard input from /dev/null,
// standard output to `to` and standard error to a file, with `env` applied
// over the test's own environment. The terminal is in raw mode, so `out`
// holds the bytes the command wrote, line feeds unchanged. When the
// terminal or pipe cannot be had, `status` is -1 and `err` says why.
RunResult run_zandrel_with_output(OutputTo to, const std::vector<std::string>& args,
                                  const std::vector<EnvSetting>& env);

}  // namespace zandrel::testing
