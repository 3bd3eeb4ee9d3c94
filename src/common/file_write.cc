#include "common/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

#include "common/text.h"

namespace zandrel {

namespace {

// Room left for the temporary file's decoration within the usual 255-byte
// limit of a file name.
constexpr size_t TEMP_NAME_KEEP = 200;
constexpr int TEMP_NAME_ATTEMPTS = 100;

WriteError write_error(const std::filesystem::path& shown, std::string_view reason) {
  return WriteError{"cannot write to " + shown.string() + ": " + std::string(reason)};
}

WriteError os_write_error(const std::filesystem::path& shown, int err) {
  return write_error(shown, os_error_text(err));
}

// `path` made absolute with every symbolic link of its existing part
// resolved; `path` itself when that cannot be worked out.
std::filesystem::path resolve(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute : resolved;
}

// What stands at the target now.
struct TargetState {
  std::filesystem::path file;       // resolved
  std::optional<mode_t> kept_mode;  // permission bits of an existing file
};

Result<TargetState, WriteError> inspect_target(const std::filesystem::path& shown) {
  TargetState state{resolve(shown), std::nullopt};
  if (!state.file.has_filename()) return os_write_error(shown, EISDIR);
  struct stat st {};
  if (::stat(state.file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return os_write_error(shown, EISDIR);
    if (!S_ISREG(st.st_mode)) return write_error(shown, "not a regular file");
    state.kept_mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return os_write_error(shown, errno);
  }
  return state;
}

// An open temporary file next to the target; removed when the object goes
// unless it has been renamed into place.
class TempFile {
 public:
  static Result<TempFile, WriteError> create(const TargetState& target,
                                             const std::filesystem::path& shown) {
    const std::string name = target.file.filename().string().substr(0, TEMP_NAME_KEEP);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    static std::atomic<unsigned> counter = 0;
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
      const std::filesystem::path candidate =
          target.file.parent_path() / ("." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(stamp) + "-" + std::to_string(++counter));
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return TempFile(candidate, fd);
      if (errno != EEXIST) return os_write_error(shown, errno);
    }
    return os_write_error(shown, EEXIST);
  }

  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(other.fd_), live_(other.live_) {
    other.fd_ = -1;
    other.live_ = false;
  }
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (live_) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }

  // Closes the descriptor; returns 0 or the errno value of the failure.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

  // Renames the file to `target`; returns 0 or the errno value.
  int rename_to(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    live_ = false;
    return 0;
  }

  // Gives the file the further name `target`, which must not exist yet; the
  // temporary name goes with this object. Returns 0 or the errno value.
  int link_to(const std::filesystem::path& target) {
    return ::link(path_.c_str(), target.c_str()) == 0 ? 0 : errno;
  }

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd), live_(true) {}

  std::filesystem::path path_;
  int fd_ = -1;
  bool live_ = false;
};

}  // namespace

Result<size_t, WriteError> write_all(int fd, std::string_view data, std::string_view what) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteError{"cannot write to " + std::string(what) + ": " + os_error_text(errno)};
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

Result<std::filesystem::path, WriteError> check_writable(const std::filesystem::path& path) {
  Result<TargetState, WriteError> target = inspect_target(path);
  if (!target.ok()) return target.error();
  Result<TempFile, WriteError> probe = TempFile::create(target.value(), path);
  if (!probe.ok()) return probe.error();
  return target.value().file;  // the probe removes itself
}

// Writes what `produce` hands its sink to a fresh temporary file beside
// `target`, flushed and closed, ready to be put in place; the first failure
// to write stops the writing, though `produce` runs to its end.
Result<TempFile, WriteError> write_temp(const TargetState& target,
                                        const std::filesystem::path& shown,
                                        const std::function<void(const TextSink&)>& produce) {
  Result<TempFile, WriteError> created = TempFile::create(target, shown);
  if (!created.ok()) return created.error();
  TempFile& temp = created.value();
  if (const auto& mode = target.kept_mode) {
    if (::fchmod(temp.fd(), *mode) != 0) return os_write_error(shown, errno);
  }
  std::optional<WriteError> failure;
  const std::string what = shown.string();
  produce([&](std::string_view piece) {
    if (failure) return;
    const Result<size_t, WriteError> written = write_all(temp.fd(), piece, what);
    if (!written.ok()) failure = written.error();
  });
  if (failure) return *std::move(failure);
  if (::fsync(temp.fd()) != 0) return os_write_error(shown, errno);
  if (const int err = temp.close(); err != 0) return os_write_error(shown, err);
  return created;
}

Result<size_t, WriteError> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view content) {
  return write_file_atomically(path, [content](const TextSink& sink) { sink(content); });
}

Result<size_t, WriteError> write_file_atomically(
    const std::filesystem::path& path, const std::function<void(const TextSink&)>& produce) {
  Result<TargetState, WriteError> target = inspect_target(path);
  if (!target.ok()) return target.error();
  size_t size = 0;
  const auto counted = [&](const TextSink& sink) {
    produce([&](std::string_view piece) {
      size += piece.size();
      sink(piece);
    });
  };
  Result<TempFile, WriteError> written = write_temp(target.value(), path, counted);
  if (!written.ok()) return written.error();
  if (const int err = written.value().rename_to(target.value().file); err != 0) {
    return os_write_error(path, err);
  }
  return size;
}

Result<size_t, WriteError> create_file_atomically(const std::filesystem::path& path,
                                                  std::string_view content) {
  // Nothing is replaced, so there is no mode to keep and no link to follow:
  // the new file goes exactly where `path` says.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || !absolute.has_filename()) return os_write_error(path, EISDIR);
  const TargetState target{absolute, std::nullopt};
  Result<TempFile, WriteError> written =
      write_temp(target, path, [content](const TextSink& sink) { sink(content); });
  if (!written.ok()) return written.error();
  if (const int err = written.value().link_to(absolute); err != 0) {
    return os_write_error(path, err);
  }
  return content.size();  // the temporary name is removed with `written`
}

}  // namespace zandrel
