#include "scan/open_beneath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace zandrel {
namespace {

// The components of `path` that name something: empty and "." ones left
// out.
std::vector<std::string_view> named_components(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Opens the entry `name` of `dir` with `flags`, a link never followed.
Result<int, OsError> open_name(int dir, const char* name, int flags) {
  const int fd = ::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int err = errno;
  // A link opened as a directory without following it fails as "not a
  // directory"; say what it is, as the kernel's own resolution does.
  struct stat st {};
  if (err == ENOTDIR && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return OsError{ELOOP};
  }
  return OsError{err};
}

// Opens `components` one at a time, each in the directory the one before it
// opened, the last with `flags`; `dir` anew when there are none.
Result<int, OsError> open_by_components(int dir, const std::vector<std::string_view>& components,
                                        int flags) {
  if (components.empty()) return open_name(dir, ".", flags);
  int at = dir;  // owned from the second component on
  std::string name;
  for (size_t k = 0; k < components.size(); ++k) {
    const bool last = k + 1 == components.size();
    name.assign(components[k]);
    const Result<int, OsError> opened =
        open_name(at, name.c_str(), last ? flags : SEARCH_DIRECTORY);
    if (at != dir) ::close(at);
    if (!opened.ok()) return opened.error();
    at = opened.value();
  }
  return at;
}

#if defined(__linux__) && defined(SYS_openat2)

// Cleared once the kernel refuses openat2: too old, or a filter forbids it.
std::atomic<bool> kernel_resolves{true};

// Opens `path` in one system call, the kernel refusing links and ".." on
// the way. Nothing when the kernel cannot.
std::optional<Result<int, OsError>> open_by_kernel(int dir, const std::string& path, int flags) {
  if (!kernel_resolves.load(std::memory_order_relaxed)) return std::nullopt;
  open_how how{};
  // No O_NOFOLLOW: with it a link as the last component would fail as "not
  // a directory" or open as itself; RESOLVE_NO_SYMLINKS refuses it anyway.
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  if (fd >= 0) return Result<int, OsError>(static_cast<int>(fd));
  if (errno == ENOSYS || errno == EPERM) {
    kernel_resolves.store(false, std::memory_order_relaxed);
    return std::nullopt;
  }
  return Result<int, OsError>(OsError{errno});
}

#else

std::optional<Result<int, OsError>> open_by_kernel(int, const std::string&, int) {
  return std::nullopt;
}

#endif

}  // namespace

// [impl->ZR-WALK-LINK-001]
Result<int, OsError> open_beneath(int dir, const std::string& path, int flags,
                                  Resolution resolution) {
  const std::vector<std::string_view> components = named_components(path);
  for (const std::string_view component : components) {
    if (component == "..") return OsError{EXDEV};
  }
  // A single name needs no resolution: O_NOFOLLOW refuses a link.
  if (components.size() > 1 && resolution == Resolution::KERNEL_FIRST) {
    if (std::optional<Result<int, OsError>> opened = open_by_kernel(dir, path, flags)) {
      return *std::move(opened);
    }
  }
  return open_by_components(dir, components, flags);
}

}  // namespace zandrel
