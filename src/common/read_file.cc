#include "common/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"

namespace zandrel {
namespace {

constexpr size_t CHUNK_BYTES = size_t{1} << 20;

// The buffer of a file read in pieces: large enough that a piece's
// consumer is called seldom, small enough to stay in the processor's cache.
constexpr size_t PIECE_BYTES = size_t{256} << 10;

// Closes a descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Hands the descriptor over, to be closed by its new holder.
  int release() { return std::exchange(fd_, -1); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// Why a file of mode `mode` is not read, or nothing when it is a regular
// file. A directory keeps the system's own description.
std::optional<ReadError> refuse_mode(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return ReadError{os_error_text(EISDIR)};
  return ReadError{std::string(NOT_REGULAR_FILE_MESSAGE)};
}

// Reads what `fd` still holds to its end, failing once that and the
// `already` bytes read before it pass `max_bytes`. What arrives is collected
// in chunks and joined once at the end, so that the text is never copied
// into ever larger buffers.
Result<std::string, ReadError> read_to_end(int fd, uint64_t already, uint64_t max_bytes) {
  std::vector<std::string> chunks;
  uint64_t total = already;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadError{os_error_text(errno)};
    }
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    total += got;
    if (total > max_bytes) return ReadError{too_large_message(max_bytes)};
    if (chunks.empty() || chunks.back().size() + got > CHUNK_BYTES) {
      chunks.emplace_back();
      chunks.back().reserve(CHUNK_BYTES);
    }
    chunks.back().append(buffer, got);
  }
  if (chunks.size() == 1) return std::move(chunks.front());
  std::string data;
  data.reserve(static_cast<size_t>(total - already));
  for (const std::string& chunk : chunks) data += chunk;
  return data;
}

}  // namespace

std::string too_large_message(uint64_t max_bytes) {
  constexpr uint64_t MIB = uint64_t{1} << 20;
  if (max_bytes != 0 && max_bytes % MIB == 0) {
    return "larger than " + std::to_string(max_bytes / MIB) + " MiB";
  }
  return "larger than " + std::to_string(max_bytes) + " bytes";
}

namespace {

// Opens the regular file at `path` for reading, refusing what
// read_regular_file refuses before it reads a byte; `size` is set to its
// size at opening.
Result<int, ReadError> open_regular(const std::filesystem::path& path, uint64_t max_bytes,
                                    uint64_t& size) {
  // Look before opening, so that a device is never opened at all, and
  // again after, in case the name was pointed elsewhere in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ReadError{os_error_text(errno)};
  if (std::optional<ReadError> refused = refuse_mode(st.st_mode)) return *refused;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ReadError{os_error_text(errno)};
  FdCloser closer(fd);
  if (::fstat(fd, &st) != 0) return ReadError{os_error_text(errno)};
  if (std::optional<ReadError> refused = refuse_mode(st.st_mode)) return *refused;
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return ReadError{too_large_message(max_bytes)};
  size = static_cast<uint64_t>(st.st_size);
  return closer.release();
}

// Reads up to `n` bytes into `to`: the count read, 0 at the end.
Result<size_t, ReadError> read_some(int fd, char* to, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return ReadError{os_error_text(errno)};
  }
}

}  // namespace

Result<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                 uint64_t max_bytes) {
  uint64_t size = 0;
  const Result<int, ReadError> opened = open_regular(path, max_bytes, size);
  if (!opened.ok()) return opened.error();
  const FdCloser closer(opened.value());

  std::string data;
  data.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < data.size()) {
    const Result<size_t, ReadError> n =
        read_some(opened.value(), data.data() + done, data.size() - done);
    if (!n.ok()) return n.error();
    if (n.value() == 0) break;  // the file shrank
    done += n.value();
  }
  data.resize(done);
  // Whatever the file gained since it was measured, within the limit.
  if (done == size) {
    Result<std::string, ReadError> more = read_to_end(opened.value(), size, max_bytes);
    if (!more.ok()) return more;
    data += more.value();
  }
  return data;
}

Result<uint64_t, ReadError> read_regular_file_in_pieces(
    const std::filesystem::path& path, const std::function<bool(std::string_view)>& take,
    uint64_t max_bytes) {
  uint64_t size = 0;
  const Result<int, ReadError> opened = open_regular(path, max_bytes, size);
  if (!opened.ok()) return opened.error();
  const FdCloser closer(opened.value());
  const size_t capacity = static_cast<size_t>(std::min<uint64_t>(size + 1, PIECE_BYTES));
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
  uint64_t total = 0;
  for (;;) {
    const Result<size_t, ReadError> n = read_some(opened.value(), buffer.get(), capacity);
    if (!n.ok()) return n.error();
    if (n.value() == 0) return total;
    total += n.value();
    if (total > max_bytes) return ReadError{too_large_message(max_bytes)};
    if (!take(std::string_view(buffer.get(), n.value()))) return total;
  }
}

Result<std::string, ReadError> read_stream(int fd, uint64_t max_bytes) {
  return read_to_end(fd, 0, max_bytes);
}

}  // namespace zandrel
