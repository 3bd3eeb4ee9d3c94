#include "common/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

#include "common/text.h"

namespace zandrel {

namespace {

// Room left for the temporary file's decoration within the usual 255-byte
// limit of a file name.
constexpr size_t TEMP_NAME_KEEP = 200;
constexpr int TEMP_NAME_ATTEMPTS = 100;

// Why a symbolic link at the target is refused.
constexpr std::string_view SYMBOLIC_LINK_REASON =
    "it is a symbolic link (a report is never written through one)";

// The permission bits a replaced file keeps: read, write and execute for
// each class, never set-user-ID, set-group-ID or sticky.
constexpr mode_t KEPT_MODE_BITS = 0777;

WriteError write_error(const std::filesystem::path& shown, std::string_view reason) {
  return WriteError{"cannot write to " + shown.string() + ": " + std::string(reason)};
}

WriteError os_write_error(const std::filesystem::path& shown, int err) {
  return write_error(shown, os_error_text(err));
}

// The temporary files that exist now, for the signal handler to remove.
// Slots are claimed without locks, so that the handler, which may run at any
// moment on any thread, only ever reads finished paths.
namespace pending {

constexpr size_t SLOTS = 8;
constexpr size_t PATH_BYTES = 4096;
constexpr int FREE = 0;
constexpr int FILLING = 1;
constexpr int READY = 2;

struct Slot {
  std::atomic<int> state{FREE};
  char path[PATH_BYTES];
};

Slot slots[SLOTS];

// Claims a slot for `path`; returns its index, or -1 when every slot is
// taken or the path is too long (the file is then left to its owner alone).
int add(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= PATH_BYTES) return -1;
  for (size_t i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (!slots[i].state.compare_exchange_strong(expected, FILLING)) continue;
    std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
    slots[i].state.store(READY);
    return static_cast<int>(i);
  }
  return -1;
}

void remove(int slot) {
  if (slot >= 0) slots[slot].state.store(FREE);
}

// Only async-signal-safe calls: unlink and raise. SA_RESETHAND has put the
// default action back, and the signal, blocked while this runs, is
// delivered as soon as it returns.
void remove_all_and_raise(int signal_number) {
  for (Slot& slot : slots) {
    if (slot.state.load() == READY) ::unlink(slot.path);
  }
  ::raise(signal_number);
}

}  // namespace pending

// What stands at the target now.
struct TargetState {
  std::filesystem::path file;       // the entry, its directory resolved
  std::optional<mode_t> kept_mode;  // permission bits of an existing file
};

// The directory entry `shown` names: its directory made absolute with every
// symbolic link resolved, and its own name as given.
Result<std::filesystem::path, WriteError> resolve_entry(const std::filesystem::path& shown) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(shown, ec);
  if (ec) return os_write_error(shown, ec.value());
  const std::filesystem::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") return os_write_error(shown, EISDIR);
  const std::filesystem::path directory = std::filesystem::canonical(absolute.parent_path(), ec);
  if (ec) return os_write_error(shown, ec.value());
  return directory / name;
}

// [impl->ZR-OUTPUT-LINK-001]
Result<TargetState, WriteError> inspect_target(const std::filesystem::path& shown) {
  Result<std::filesystem::path, WriteError> entry = resolve_entry(shown);
  if (!entry.ok()) return entry.error();
  TargetState state{std::move(entry).value(), std::nullopt};
  struct stat st {};
  if (::lstat(state.file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return os_write_error(shown, EISDIR);
    if (S_ISLNK(st.st_mode)) return write_error(shown, SYMBOLIC_LINK_REASON);
    if (!S_ISREG(st.st_mode)) return write_error(shown, "not a regular file");
    state.kept_mode = st.st_mode & KEPT_MODE_BITS;
  } else if (errno != ENOENT) {
    return os_write_error(shown, errno);
  }
  return state;
}

// An open temporary file next to the target; removed when the object goes
// unless it has been renamed into place, and by the signal handler if the
// process is ended first.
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
      // Known to the handler before it exists, so that no moment is left in
      // which a signal would leave it behind.
      const int slot = pending::add(candidate);
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return TempFile(candidate, fd, slot);
      const int err = errno;
      pending::remove(slot);
      if (err != EEXIST) return os_write_error(shown, err);
    }
    return os_write_error(shown, EEXIST);
  }

  TempFile(TempFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(other.fd_), slot_(other.slot_), live_(other.live_) {
    other.fd_ = -1;
    other.slot_ = -1;
    other.live_ = false;
  }
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (live_) ::unlink(path_.c_str());
    pending::remove(slot_);
  }

  int fd() const { return fd_; }

  // Closes the descriptor; returns 0 or the errno value of the failure.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

  // Renames the file to `target`, replacing the entry there (a symbolic
  // link that appeared since it was checked included: it is not followed);
  // returns 0 or the errno value.
  int rename_to(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    live_ = false;
    pending::remove(slot_);
    slot_ = -1;
    return 0;
  }

  // Gives the file the further name `target`, which must not exist yet; the
  // temporary name goes with this object. Returns 0 or the errno value.
  int link_to(const std::filesystem::path& target) {
    return ::link(path_.c_str(), target.c_str()) == 0 ? 0 : errno;
  }

 private:
  TempFile(std::filesystem::path path, int fd, int slot)
      : path_(std::move(path)), fd_(fd), slot_(slot), live_(true) {}

  std::filesystem::path path_;
  int fd_ = -1;
  int slot_ = -1;  // in `pending`, or -1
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

// [impl->ZR-OUTPUT-ATOMIC-001]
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

void remove_temporary_files_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN || current.sa_handler == pending::remove_all_and_raise) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = pending::remove_all_and_raise;
    ::sigemptyset(&action.sa_mask);
    ::sigaddset(&action.sa_mask, SIGINT);
    ::sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace zandrel
