/*
 * Ends the process on a broken invariant, printing the message by length because a string_view
 * need not be null-terminated.
 */
#include "zandrel/check.h"

#include <cstdio>
#include <cstdlib>

namespace zandrel {

void fatal_invariant(std::string_view what, const char* file, int line) {
  std::fprintf(stderr, "zandrel: internal error at %s:%d: %.*s\n", file, line,
               static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace zandrel
