// The scan alone, as a whole process: loads the manifest of a repository and
// scans its trees, printing only the counts. `bench/check_overhead.sh` sets
// `zandrel check --format json` against it to show what tracing and
// rendering add on top of the scan.
#include <cstdio>

#include "zandrel/repository.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_only REPO_ROOT\n");
    return 2;
  }
  // The manifest, its stage set and its own file rules and id prefixes, as
  // `check` loads them; the scan on one thread.
  const auto loaded = zandrel::load_repository(argv[1], zandrel::TraceOptions{});
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
    return 2;
  }
  const zandrel::LoadedRepository& repository = loaded.value();
  const zandrel::ScanResult scan =
      zandrel::scan_tree(argv[1], repository.manifest.roots, repository.manifest.exclude,
                         repository.stages, repository.scan);
  std::printf("%zu hits, %zu parse errors, %zu scan errors\n", scan.hits.size(),
              scan.parse_errors.size(), scan.scan_errors.size());
  return 0;
}
