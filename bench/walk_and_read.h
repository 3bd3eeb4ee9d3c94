// The one-core floor of a scan: walking a tree and reading every file the
// scan would read, doing nothing with the bytes. Shared by scan_bench and
// read_floor.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/glob.h"
#include "zandrel/regions.h"

namespace {

using zandrel::Glob;

struct ReadTotals {
  size_t files = 0;
  size_t bytes = 0;
  size_t largest = 0;
};

// (a): the same walk rules as the scan (depth-first, links not followed,
// regular files of a known language that no pattern excludes), each file
// opened by name relative to its open directory and read whole into one
// reused buffer, the bytes left untouched.
ReadTotals walk_and_read(const std::string& tree, const std::vector<Glob>& globs) {
  ReadTotals totals;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  struct Dir {
    std::string path;
    std::string relative;
  };
  std::vector<Dir> stack = {{tree, ""}};
  while (!stack.empty()) {
    const Dir dir = std::move(stack.back());
    stack.pop_back();
    DIR* handle = ::opendir(dir.path.c_str());
    if (handle == nullptr) continue;
    std::vector<Dir> subdirs;
    while (const dirent* entry = ::readdir(handle)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir.path + "/" + name;
      const std::string relative = dir.relative.empty() ? name : dir.relative + "/" + name;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(handle), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        subdirs.push_back({path, relative});
        continue;
      }
      if (type != DT_REG || !zandrel::lang_for(name)) continue;
      if (std::any_of(globs.begin(), globs.end(),
                      [&](const Glob& g) { return g.matches(relative); })) {
        continue;
      }
      const int fd =
          ::openat(::dirfd(handle), entry->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      struct stat st {};
      ::fstat(fd, &st);
      const size_t size = static_cast<size_t>(st.st_size);
      if (size > capacity) {
        buffer.reset();
        buffer = std::make_unique_for_overwrite<char[]>(size);
        capacity = size;
      }
      size_t done = 0;
      while (done < size) {
        const ssize_t n = ::read(fd, buffer.get() + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
      ++totals.files;
      totals.bytes += done;
      totals.largest = std::max(totals.largest, done);
    }
    ::closedir(handle);
    // Depth-first: subdirectories are visited before this directory's later
    // siblings; the order within the listing does not change the cost.
    for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack.push_back(std::move(*it));
  }
  return totals;
}

}  // namespace
