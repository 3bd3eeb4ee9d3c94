// Placeholder until the library side lands.
#include "cli/cli.h"

namespace zandrel::cli {
std::function<int()> setup_lint(CLI::App&) {
  return [] { return fail("zandrel lint: not available yet"); };
}
}  // namespace zandrel::cli
