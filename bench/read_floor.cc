// The one-core floor as a whole process: walks a tree and reads every file
// the scan would read, on one thread, and prints the totals. bench/run-all.sh
// sets `zandrel check` against it.
//
//   read_floor TREE
#include <cstdio>
#include <string>
#include <vector>

#include "walk_and_read.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor TREE\n");
    return 2;
  }
  // The exclude patterns the benchmark corpus declares.
  std::vector<Glob> globs;
  for (const char* pattern : {"**/__pycache__/**", "**/*.pyc"}) {
    if (std::optional<Glob> glob = Glob::compile(pattern)) globs.push_back(*std::move(glob));
  }
  const ReadTotals totals = walk_and_read(argv[1], globs);
  std::printf("%zu files, %zu bytes, largest %zu\n", totals.files, totals.bytes, totals.largest);
  return 0;
}
