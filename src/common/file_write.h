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

#include "zandrel/result.h"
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
// can succeed as far as can be told in advance: `path` is a regular file or
// nothing, never a directory, a symbolic link ("it is a symbolic link (a
// report is never written through one)") or any other kind of file, and its
// directory exists and takes new files (tried by creating and removing a
// temporary file there). Symbolic links in the directory part are followed.
// Returns the file that would be replaced: an absolute path whose directory
// has its symbolic links resolved and whose last part is the name given, so
// that two spellings of one file give the same result. Fails with a
// WriteError naming `path` as given.
Result<std::filesystem::path, WriteError> check_writable(const std::filesystem::path& path);

// Replaces the file at `path` with `content`: writes a temporary file in
// the same directory, flushes it to the disk and renames it over the target.
// A target that `check_writable` refuses is refused alike, a symbolic link
// included, so nothing is ever written through a link at `path`; a link put
// there while the content is written is replaced by the rename, never
// followed. A new file gets the usual permissions (0666 less the umask); a
// replaced one keeps its read, write and execute bits but never its
// set-user-ID, set-group-ID or sticky bit. Returns the number of bytes
// written. On failure returns a WriteError naming `path` as given, removes
// the temporary file, and leaves whatever stood at `path` exactly as it was.
// The temporary file ("." NAME ".tmp-" PID "-" ...) is also removed when
// SIGINT or SIGTERM ends the process while it exists, once
// `remove_temporary_files_on_signals` has been called.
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
// file and leaves whatever stands at `path` as it was. Signals are handled as
// for write_file_atomically.
Result<size_t, WriteError> create_file_atomically(const std::filesystem::path& path,
                                                  std::string_view content);

// Makes SIGINT and SIGTERM remove the temporary files of the writes above
// that are under way, then end the process as the signal would have (the
// default action, raised again). A signal the process was started with
// ignored stays ignored. For a program's main function, before any file is
// written; calling it again changes nothing. Cannot fail.
void remove_temporary_files_on_signals();

}  // namespace zandrel
