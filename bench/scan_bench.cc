// Speed of the source tree scan against two yardsticks on the same tree:
//   (a) walking the tree and reading every file the scan would read, doing
//       nothing with the bytes: the floor any scan must pay;
//   (b) scan_tree itself;
//   (c) ripgrep, single-threaded, searching every file for the start of a tag.
// Each figure is the best of three runs after a warm-up run. Targets:
// (b) <= 1.5 x (a), and (b) faster than (c). Peak memory should be about the
// largest file plus the records, never the whole tree.
//
//   scan_bench [TREE]   (default /work/corpus, made by bench/make-corpus.py)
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
#include "walk_and_read.h"
#include "zandrel/regions.h"
#include "zandrel/scan.h"

namespace {

using zandrel::Glob;

// The exclude patterns the benchmark corpus declares.
const std::vector<std::string> EXCLUDE = {"**/__pycache__/**", "**/*.pyc"};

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
    std::fprintf(stderr, "no tree at %s; make one with bench/make-corpus.py\n", tree.c_str());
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

  rusage usage{};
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
