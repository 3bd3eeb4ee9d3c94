// Internal invariants. A broken one is a bug in zandrel, not a problem in the
// user's repository, so it stops the program loudly instead of returning.
#pragma once

#include <string_view>

#include "zandrel/export.h"

namespace zandrel {

[[noreturn]] ZANDREL_EXPORT void fatal_invariant(std::string_view what, const char* file, int line);

}  // namespace zandrel

#define ZANDREL_CHECK(cond, what)                                        \
  do {                                                                   \
    if (!(cond)) ::zandrel::fatal_invariant((what), __FILE__, __LINE__); \
  } while (false)
