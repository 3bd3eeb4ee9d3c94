// Prints the trace summary of one repository: what `zandrel check` decides
// on, through the library.
//
// usage: trace_summary ROOT
// Exit status: 0 when every requirement is complete and there is no finding,
// 1 when not, 2 when the manifest cannot be loaded or the usage is wrong.
#include <iostream>

#include "zandrel/manifest.h"
#include "zandrel/scan.h"
#include "zandrel/trace.h"
#include "zandrel/version.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: trace_summary ROOT\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  auto loaded = zandrel::load(root);
  if (!loaded.ok()) {
    std::cerr << loaded.error().message << '\n';
    return 2;
  }
  const zandrel::Manifest& manifest = loaded.value();

  zandrel::StageSet stages = zandrel::builtin_stage_set();
  for (const zandrel::CustomStage& stage : manifest.custom_stages) stages.insert(stage.name);
  const zandrel::ScanResult scan = zandrel::scan_tree(root, manifest.roots, manifest.exclude,
                                                      stages, zandrel::scan_options(manifest));
  const zandrel::TraceReport report = zandrel::build_trace(manifest, scan);
  const zandrel::TraceSummary summary = report.summary();

  std::cout << "zandrel " << zandrel::version() << " (headers " << ZANDREL_VERSION_STRING << ")\n"
            << "requirements: " << summary.requirement_count << '\n'
            << "complete:     " << summary.complete_count << '\n'
            << "incomplete:   " << summary.incomplete_count << '\n'
            << "findings:     " << summary.finding_count << '\n';
  return summary.incomplete_count == 0 && summary.finding_count == 0 ? 0 : 1;
}
