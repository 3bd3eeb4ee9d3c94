// Writing output so that nothing is lost unnoticed: every byte to a
// descriptor or none reported, and whole-file replacement through a
// temporary file in the target's directory, so a reader sees the old file or
// the new one and never a half-written one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "zandrel/text_sink.h"

namespace zandrel {

// A failed write: "cannot write to {what}: {reason}", where the reason is
// usually `os_error_text` of the failure.
struct WriteError {
  std::string message;
};

// Writes all of `data` to the open descriptor `fd`, going on after partial
// writes and interruptions. Returns the number of bytes written (the size
// of `data`), or a WriteError naming `what` (e.g. "standard output") when a
// write fails; part of `data` may then have been written.
Result<size_t, WriteError> write_all(int fd, std::string_view data, std::string_view what);

// Checks, before any work is done, that `write_file_atomically(path, ...)`
// can succeed as far as can be told in advance: `path` does not name a
// directory or anything but a regular file (symbolic links are followed),
// and its directory exists and takes new files (tried by creating and
// removing a temporary file there). Returns the file that would be replaced,
// as an absolute path with symbolic links resolved; two paths naming one
// file give the same result. Fails with a WriteError naming `path` as given.
Result<std::filesystem::path, WriteError> check_writable(const std::filesystem::path& path);

// Replaces the file at `path` (following symbolic links) with `content`:
// writes a temporary file in the same directory, flushes it to the disk and
// renames it over the target. A new file gets the usual permissions (0666
// less the umask); a replaced one keeps its permission bits. Returns the
// number of bytes written. On failure returns a WriteError naming `path` as
// given, removes the temporary file, and leaves any existing file at `path`
// exactly as it was.
Result<size_t, WriteError> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view content);

// As above, with the content that `produce` hands to the sink it is given,
// written to the temporary file piece by piece as it comes, so that a large
// file never sits in memory whole.
Result<size_t, WriteError> write_file_atomically(
    const std::filesystem::path& path, const std::function<void(const TextSink&)>& produce);

// Creates the file `path` holding `content`, never replacing anything: writes
// a temporary file in the same directory, flushes it to the disk and links
// it to `path`, which succeeds only while nothing stands there. The file gets
// the usual permissions (0666 less the umask). Returns the number of bytes
// written. On failure, an existing `path` included ("File exists (os error
// 17)"), returns a WriteError naming `path` as given, removes the temporary
// file and leaves whatever stands at `path` as it was.
Result<size_t, WriteError> create_file_atomically(const std::filesystem::path& path,
                                                  std::string_view content);

}  // namespace zandrel
