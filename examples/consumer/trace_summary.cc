// Prints the trace summary of one repository: what `zandrel check` decides
// on, through the library.
//
// usage: trace_summary ROOT
// Exit status: 0 when every requirement is complete and there is no finding,
// 1 when not, 2 when the repository cannot be checked or the usage is wrong.
#include <iostream>

#include "zandrel/repository.h"
#include "zandrel/version.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: trace_summary ROOT\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // Without a lister, a manifest that scans only the files git tracks is
  // refused: this program runs no git.
  const auto traced = zandrel::trace_repository(root, zandrel::TraceOptions{});
  if (!traced.ok()) {
    for (const std::string& warning : traced.error().warnings) {
      std::cerr << "warning: " << warning << '\n';
    }
    std::cerr << traced.error().message << '\n';
    return 2;
  }
  const zandrel::TraceSummary summary = traced.value().report.summary();

  std::cout << "zandrel " << zandrel::version() << " (headers " << ZANDREL_VERSION_STRING << ")\n"
            << "requirements: " << summary.requirement_count << '\n'
            << "complete:     " << summary.complete_count << '\n'
            << "incomplete:   " << summary.incomplete_count << '\n'
            << "findings:     " << summary.finding_count << '\n';
  return summary.incomplete_count == 0 && summary.finding_count == 0 ? 0 : 1;
}
