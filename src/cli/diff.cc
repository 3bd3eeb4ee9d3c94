// Placeholder until the library side lands.
#include "cli/cli.h"

namespace zandrel::cli {
std::function<int()> setup_diff(CLI::App&) {
  return [] { return fail("zandrel diff: not available yet"); };
}
}  // namespace zandrel::cli
