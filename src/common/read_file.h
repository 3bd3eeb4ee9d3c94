// Reading whole inputs whose origin zandrel does not control (the manifest,
// a diff file, standard input): only regular files are opened, never in a
// way that waits on a FIFO, and nothing larger than a size limit is held, so
// that no input can hang the command or exhaust its memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zandrel/result.h"

namespace zandrel {

// The most bytes any one input may hold. Far beyond any real manifest or
// change set, well within the memory of the machines zandrel runs on.
inline constexpr uint64_t MAX_INPUT_BYTES = uint64_t{256} << 20;  // 256 MiB

// Why an input could not be read: one complete description, such as the
// operating system's text ("No such file or directory (os error 2)"),
// NOT_REGULAR_FILE_MESSAGE or too_large_message(limit).
struct ReadError {
  std::string message;
};

// The description of an input that is neither a regular file nor a
// directory (a FIFO, a device, a socket).
inline constexpr std::string_view NOT_REGULAR_FILE_MESSAGE = "not a regular file";

// The description of an input holding more than `max_bytes`: "larger than
// 256 MiB" for whole mebibytes, "larger than N bytes" otherwise.
std::string too_large_message(uint64_t max_bytes);

// Reads the whole regular file at `path` (a symbolic link is followed to its
// target). Fails with a ReadError when the file cannot be opened or read (the
// system's text; a directory gives "Is a directory (os error 21)"), when it
// is a FIFO, device or socket (NOT_REGULAR_FILE_MESSAGE; such a file is
// refused without waiting for a writer or reading a byte), or when it holds
// more than `max_bytes` (refused before reading when its size says so, and
// when it grows past the limit while read).
Result<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                 uint64_t max_bytes = MAX_INPUT_BYTES);

// Reads the regular file at `path` as read_regular_file does, and with the
// same failures, but a piece at a time into one small buffer: `take` is
// handed each piece in order (never an empty one), so that a large file is
// never held whole. When `take` returns false, reading stops there. Returns
// the number of bytes handed over.
Result<uint64_t, ReadError> read_regular_file_in_pieces(
    const std::filesystem::path& path, const std::function<bool(std::string_view)>& take,
    uint64_t max_bytes = MAX_INPUT_BYTES);

// Reads the open descriptor `fd` (standard input, say) to its end, whatever
// it is: a pipe, a terminal or a file. Leaves `fd` open. Fails with the
// system's text when a read fails (a closed descriptor, a directory), and
// with too_large_message(max_bytes) once more than `max_bytes` arrive; never
// holds much more than `max_bytes`.
Result<std::string, ReadError> read_stream(int fd, uint64_t max_bytes = MAX_INPUT_BYTES);

}  // namespace zandrel
