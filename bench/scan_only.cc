// The scan alone, as a whole process: loads the manifest of a repository and
// scans its trees, printing only the counts. `bench/check_overhead.sh` sets
// `zandrel check --format json` against it to show what tracing and
// rendering add on top of the scan.
#include <cstdio>

#include "manifest/manifest.h"
#include "scan/scan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_only REPO_ROOT\n");
    return 2;
  }
  const auto manifest = zandrel::load(argv[1]);
  if (!manifest.ok()) {
    std::fprintf(stderr, "%s\n", manifest.error().message.c_str());
    return 2;
  }
  zandrel::StageSet stages = zandrel::builtin_stage_set();
  for (const auto& stage : manifest.value().custom_stages) stages.insert(stage.name);
  // The manifest's own file rules and id prefixes, as `check` scans with.
  const zandrel::ScanResult scan =
      zandrel::scan_tree(argv[1], manifest.value().roots, manifest.value().exclude, stages,
                         zandrel::scan_options(manifest.value()));
  std::printf("%zu hits, %zu parse errors, %zu scan errors\n", scan.hits.size(),
              scan.parse_errors.size(), scan.scan_errors.size());
  return 0;
}
