// Opening a path below a directory already held without ever passing
// through a symbolic link, so that a tree changed while it is read (a
// directory swapped for a link to elsewhere) cannot lead a reader out of it.
#pragma once

#include <fcntl.h>

#include <string>

#include "zandrel/result.h"

namespace zandrel {

// A failed system call: its errno value.
struct OsError {
  int code = 0;
};

// The flags that open a directory only to open names in it: they need no
// permission to read it where the system has them.
#if defined(O_PATH)
inline constexpr int SEARCH_DIRECTORY = O_PATH | O_DIRECTORY;
#else
inline constexpr int SEARCH_DIRECTORY = O_RDONLY | O_DIRECTORY;
#endif

// How open_beneath resolves a path of several components.
enum class Resolution {
  KERNEL_FIRST,  // in one system call where the kernel can refuse links itself
  COMPONENTS,    // one component at a time, each a name in the directory before it
};

// Opens `path`, "/"-separated names below the open directory `dir`, with
// `flags` (O_CLOEXEC added), going through no symbolic link in any
// component, the last included. Empty and "." components are passed over.
// Returns the descriptor, which the caller closes, or the failure: a
// component that is a link fails with ELOOP, a ".." component with EXDEV,
// anything else with the errno value of the system call that failed. Once
// the kernel refuses to resolve a path itself (ENOSYS, EPERM), it is not
// asked again in this process.
Result<int, OsError> open_beneath(int dir, const std::string& path, int flags,
                                  Resolution resolution = Resolution::KERNEL_FIRST);

}  // namespace zandrel
