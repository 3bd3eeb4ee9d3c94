// Placeholder until the library side lands.
#include "cli/cli.h"

namespace zandrel::cli {
std::function<int()> setup_review(CLI::App&) {
  return [] { return fail("zandrel review: not available yet"); };
}
}  // namespace zandrel::cli
