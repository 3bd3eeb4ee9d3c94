// Speed of the source tree scan against two yardsticks on the same tree:
//   (a) walking the tree and reading every file the scan would read, doing
//       nothing with the bytes: the floor any scan must pay;
//   (b) scan_tree itself;
//   (c) ripgrep, single-threaded, searching every file for the start of a tag.
// Each figure is the best of three runs after a warm-up run. Targets:
// (b) <= 1.5 x (a), and (b) faster than (c). Peak memory should be about the
// largest file plus the records, never the whole tree.
//
//   scan_bench [TREE]   (default /work/corpus, made by make-corpus.py)
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/glob.h"
#include "scan/regions.h"
#include "scan/scan.h"

namespace {

using zandrel::Glob;

// The exclude patterns the benchmark corpus declares.
const std::vector<std::string> EXCLUDE = {"**/__pycache__/**", "**/*.pyc"};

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
      if (std::any_of(globs.begin(), globs.end(), [&](const Glob& g) { return g.matches(relative); })) {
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

// Best of three timed runs, after one untimed warm-up run.
double best_of_three(const std::function<void()>& run) {
  run();
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tree = argc > 1 ? argv[1] : "/work/corpus";
  struct stat st {};
  if (::stat(tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "no tree at %s; make one with make-corpus.py\n", tree.c_str());
    return 1;
  }
  std::vector<Glob> globs;
  for (const std::string& pattern : EXCLUDE) {
    if (std::optional<Glob> glob = Glob::compile(pattern)) globs.push_back(*glob);
  }
  const zandrel::StageSet stages = zandrel::builtin_stage_set();

  ReadTotals totals;
  const double read_seconds = best_of_three([&] { totals = walk_and_read(tree, globs); });

  size_t hits = 0, parse_errors = 0, scan_errors = 0;
  const double scan_seconds = best_of_three([&] {
    const zandrel::ScanResult result = zandrel::scan_tree(tree, {"."}, EXCLUDE, stages);
    hits = result.hits.size();
    parse_errors = result.parse_errors.size();
    scan_errors = result.scan_errors.size();
  });

  const std::string rg = "rg -j1 -uuu '\\[[a-z][a-z0-9_-]*->' '" + tree + "' > /dev/null";
  int rg_status = 0;
  const double rg_seconds = best_of_three([&] { rg_status = std::system(rg.c_str()); });

  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("tree: %s: %zu files read, %.1f MB, largest %.1f MB\n", tree.c_str(), totals.files,
              totals.bytes / 1e6, totals.largest / 1e6);
  std::printf("scan: %zu hits, %zu parse errors, %zu scan errors\n", hits, parse_errors,
              scan_errors);
  std::printf("(a) walk + read only:  %7.3f s\n", read_seconds);
  std::printf("(b) scan_tree:         %7.3f s  (%.2f x (a), target <= 1.50)\n", scan_seconds,
              scan_seconds / read_seconds);
  std::printf("(c) rg -j1 -uuu:       %7.3f s  (exit status %d; (b)/(c) = %.2f, target < 1)\n",
              rg_seconds, rg_status, scan_seconds / rg_seconds);
  std::printf("peak memory (maxrss):  %7.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
