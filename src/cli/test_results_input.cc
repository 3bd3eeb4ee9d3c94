/*
 * Chooses where test results come from, finds and reads the files, and hands them with the report
 * to verify_trace. A failure to find or read them is printed under the command's name and yields
 * nothing, so callers must stop on an empty result.
 */
#include "cli/test_results_input.h"

#include <filesystem>
#include <utility>

#include "cli/cli.h"
#include "zandrel/test_results.h"
#include "zandrel/verification.h"

namespace zandrel::cli {

std::optional<TraceReport> bind_test_results_or_report(std::string_view command,
                                                       const std::string& root,
                                                       const std::vector<std::string>& paths,
                                                       const LoadedRepository& loaded,
                                                       TraceReport report) {
  const Manifest& manifest = loaded.manifest;
  // Paths given on the command line replace the manifest's.
  const bool from_command_line = !paths.empty();
  // The two lists are never merged: a single --test-results path sets aside every location in the
  // manifest.
  const std::vector<std::string>& locations = from_command_line ? paths : manifest.test_results;
  if (locations.empty()) return report;
  // With root "sub", "out.xml" from the manifest means sub/out.xml, while the same name on the
  // command line starts from the working directory.
  const std::filesystem::path base =
      from_command_line ? std::filesystem::path(".") : std::filesystem::path(root);
  Result<std::vector<std::filesystem::path>, TestResultsError> files =
      find_test_result_files(base, locations);
  if (!files.ok()) {
    fail(std::string(command) + ": " + files.error().message);
    return std::nullopt;
  }
  Result<TestResults, TestResultsError> results = read_test_results(files.value());
  if (!results.ok()) {
    fail(std::string(command) + ": " + results.error().message);
    return std::nullopt;
  }
  return verify_trace(std::move(report), manifest, results.value(),
                      VerifyOptions{.root = root, .files = loaded.scan.files, .read_source = {}});
}

}  // namespace zandrel::cli
