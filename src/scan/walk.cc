#include "scan/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

#include "common/text.h"
#include "zandrel/check.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

// A directory whose path is this much longer than the nearest anchor's is
// an anchor itself, so that the path a directory is opened again by stays
// well under PATH_MAX (a name adds at most NAME_MAX + 1).
constexpr size_t ANCHOR_SPACING = PATH_MAX / 2;
static_assert(ANCHOR_SPACING + NAME_MAX + 1 < PATH_MAX);

// Directories this close to the walk path are anchors, so that in ordinary
// trees no directory is ever opened twice.
constexpr size_t SHALLOW_DEPTH = 32;

unsigned char type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISREG(mode)) return DT_REG;
  if (S_ISLNK(mode)) return DT_LNK;
  return DT_UNKNOWN;  // devices, FIFOs, sockets: never read
}

}  // namespace

TreeWalker::TreeWalker(const std::filesystem::path& repo_root, const std::filesystem::path& root,
                       SkipDirectory skip)
    : full_((repo_root / root).native()),
      root_relative_(relative_path(repo_root, repo_root / root)),
      root_text_(lossy_utf8(root.native())),
      root_name_((repo_root / root).filename().native()),
      skip_(std::move(skip)) {}

DirDescriptor::~DirDescriptor() { ::close(fd_); }

Result<int, OsError> open_file_at(const FileLocation& location) {
  const int dir = location.dir ? location.dir->fd() : AT_FDCWD;
  const int fd =
      ::openat(dir, location.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return OsError{errno};
  return fd;
}

TreeWalker::~TreeWalker() = default;

std::optional<WalkEvent> TreeWalker::next() {
  if (!started_) {
    started_ = true;
    if (std::optional<WalkEvent> first = start()) return first;
  }
  for (;;) {
    if (!pending_.empty()) {
      ScanError error = std::move(pending_.front());
      pending_.erase(pending_.begin());
      return error;
    }
    if (frames_.empty()) return std::nullopt;
    Frame& top = frames_.back();
    if (top.next == top.entries.size()) {
      leave_directory();
      continue;
    }
    const Entry entry = top.entries[top.next++];
    const std::string_view name(top.names.data() + entry.name_offset, entry.name_size);
    full_.resize(top.full_size);
    if (full_.empty() || full_.back() != '/') full_ += '/';
    full_ += name;

    unsigned char type = entry.type;
    if (type == DT_LNK) {
      current_is_root_ = false;
      return WalkLink{name};
    }
    // FIFOs, sockets and devices are skipped.
    if (type != DT_DIR && type != DT_REG && type != DT_UNKNOWN) continue;
    std::string relative;
    if (type == DT_DIR) {
      relative = child_relative(name);
      if (skipped(relative)) continue;
    }
    if (top.dir == nullptr) {
      if (std::optional<ScanError> error = reopen_top()) return *std::move(error);
    }
    if (type == DT_UNKNOWN) {
      // The listing did not say; ask without following a link.
      struct stat st {};
      if (::fstatat(top.dir->fd(), entry_name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return walk_error(errno, child_relative(name));
      }
      type = type_of_mode(st.st_mode);
      if (type == DT_LNK) {
        current_is_root_ = false;
        return WalkLink{name};
      }
      if (type == DT_DIR) {
        relative = child_relative(name);
        if (skipped(relative)) continue;
      }
    }
    if (type == DT_DIR) {
      if (std::optional<ScanError> error = enter_directory(std::move(relative))) {
        return *std::move(error);
      }
      continue;
    }
    if (type == DT_REG) {
      current_is_root_ = false;
      return WalkFile{name};
    }
  }
}

std::optional<WalkEvent> TreeWalker::start() {
  struct stat st {};
  if (::lstat(full_.c_str(), &st) != 0) return walk_error(errno, root_relative_);
  if (S_ISLNK(st.st_mode)) {
    // A walk path that is a link to a directory is followed; any other link
    // is not scanned.
    if (::stat(full_.c_str(), &st) != 0) return walk_error(errno, root_relative_);
    if (!S_ISDIR(st.st_mode)) {
      current_is_root_ = true;
      return WalkLink{root_name_};
    }
  }
  if (S_ISDIR(st.st_mode)) {
    if (skipped(root_relative_)) return std::nullopt;
    if (std::optional<ScanError> error = enter_directory(root_relative_)) {
      return *std::move(error);
    }
    return std::nullopt;
  }
  if (S_ISREG(st.st_mode)) {
    current_is_root_ = true;
    return WalkFile{root_name_};
  }
  return std::nullopt;
}

#if defined(__linux__)

std::optional<int> TreeWalker::read_entries(int fd, Frame& frame) {
  // The raw listing, read straight into a buffer of our own: a directory
  // stream would cost a few more system calls per directory and close the
  // descriptor with it.
  constexpr size_t LISTING_SIZE = 32 * 1024;
  if (listing_ == nullptr) listing_ = std::make_unique<char[]>(LISTING_SIZE);
  for (;;) {
    const ssize_t n = ::getdents64(fd, listing_.get(), LISTING_SIZE);
    if (n < 0) {
      if (errno == EINTR) continue;
      pending_.push_back(ScanError{root_text_, os_error_text(errno)});
      return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    for (ssize_t at = 0; at < n;) {
      dirent64 entry;
      std::memcpy(&entry, listing_.get() + at, offsetof(dirent64, d_name));
      const std::string_view name(listing_.get() + at + offsetof(dirent64, d_name));
      at += entry.d_reclen;
      if (name == "." || name == "..") continue;
      frame.entries.push_back(Entry{static_cast<uint32_t>(frame.names.size()),
                                    static_cast<uint32_t>(name.size()), entry.d_type});
      frame.names += name;
    }
  }
}

#else

std::optional<int> TreeWalker::read_entries(int fd, Frame& frame) {
  const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return errno;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    const int err = errno;
    ::close(listed);
    return err;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) pending_.push_back(ScanError{root_text_, os_error_text(errno)});
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    frame.entries.push_back(Entry{static_cast<uint32_t>(frame.names.size()),
                                  static_cast<uint32_t>(name.size()), entry->d_type});
    frame.names += name;
  }
  ::closedir(dir);
  return std::nullopt;
}

#endif

// [impl->ZR-WALK-LINK-001]
std::optional<ScanError> TreeWalker::enter_directory(std::string relative) {
  // The walk path itself is opened as given, a link included; every
  // directory below it by its name in its parent, never through a link.
  const bool is_root = frames_.empty();
  const int fd = is_root ? ::openat(AT_FDCWD, full_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : ::openat(frames_.back().dir->fd(), entry_name(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return walk_error(errno, std::move(relative));
  // Owns `fd` from here on.
  auto descriptor = std::make_shared<const DirDescriptor>(fd);

  Frame frame;
  frame.full_size = full_.size();
  if (const std::optional<int> err = read_entries(fd, frame)) {
    return walk_error(*err, std::move(relative));
  }
  const size_t anchored = anchors_.empty() ? 0 : frames_[anchors_.back()].full_size;
  frame.anchor = frames_.size() < SHALLOW_DEPTH || full_.size() - anchored > ANCHOR_SPACING;
  frame.dir = std::move(descriptor);
  // Only the top directory holds its descriptor besides the anchors.
  if (!is_root && !frames_.back().anchor) frames_.back().dir.reset();

  relative_ = std::move(relative);
  frame.relative_size = relative_.size();
  if (frame.anchor) anchors_.push_back(frames_.size());
  frames_.push_back(std::move(frame));
  return std::nullopt;
}

std::optional<ScanError> TreeWalker::reopen_top() {
  Frame& top = frames_.back();
  const Frame& anchor = frames_[anchors_.back()];
  size_t from = anchor.full_size;
  if (full_[from] == '/') ++from;
  const Result<int, OsError> fd =
      open_beneath(anchor.dir->fd(), full_.substr(from, top.full_size - from), SEARCH_DIRECTORY);
  if (!fd.ok()) {
    // Moved, removed or replaced since it was listed: what is left of it
    // cannot be reached.
    top.next = top.entries.size();
    full_.resize(top.full_size);
    return walk_error(fd.error().code, relative_.substr(0, top.relative_size));
  }
  top.dir = std::make_shared<const DirDescriptor>(fd.value());
  return std::nullopt;
}

// [impl->ZR-WALK-EXCLUDE-001]
bool TreeWalker::skipped(const std::string& relative) const {
  // The repository root is never left out: the paths below it do not begin
  // with its (empty) path and a "/".
  return skip_ && !relative.empty() && skip_(relative);
}

void TreeWalker::leave_directory() {
  ZANDREL_CHECK(!frames_.empty(), "leaving a directory that was never entered");
  if (frames_.back().anchor) anchors_.pop_back();
  frames_.pop_back();
}

ScanError TreeWalker::walk_error(int err, std::string relative) const {
  return ScanError{std::move(relative),
                   "IO error for operation on " + lossy_utf8(full_) + ": " + os_error_text(err)};
}

std::string TreeWalker::child_relative(std::string_view name) const {
  const size_t prefix = frames_.back().relative_size;
  // One allocation for the usual name, which is valid UTF-8 as it stands.
  const bool valid = is_valid_utf8(name);
  std::string out;
  out.reserve(prefix + 1 + (valid ? name.size() : 3 * name.size()));
  out.append(relative_, 0, prefix);
  if (!out.empty()) out += '/';
  if (valid) {
    out += name;
  } else {
    out += lossy_utf8(name);
  }
  return out;
}

std::string TreeWalker::current_relative_path() const {
  if (current_is_root_) return root_relative_;
  const Frame& top = frames_.back();
  const Entry& entry = top.entries[top.next - 1];
  return child_relative(std::string_view(top.names.data() + entry.name_offset, entry.name_size));
}

FileLocation TreeWalker::current_location() const {
  if (current_is_root_) return FileLocation{nullptr, full_};
  return FileLocation{frames_.back().dir, entry_name()};
}

const char* TreeWalker::entry_name() const {
  size_t offset = frames_.back().full_size;
  if (full_[offset] == '/') ++offset;
  return full_.c_str() + offset;
}

}  // namespace zandrel
