// A stand-in for the test-result reader while it is being written: finds
// result files, but reads none (every file is refused with a message). The
// reader's own sources replace this file.
#include <algorithm>
#include <system_error>

#include "zandrel/test_results.h"

namespace zandrel {

Result<TestResults, TestResultsError> parse_test_results(std::string_view /*xml*/,
                                                         std::string_view path) {
  return TestResultsError{"test results: " + std::string(path) +
                          ": this build cannot read JUnit XML yet"};
}

Result<TestResults, TestResultsError> read_test_results(
    const std::vector<std::filesystem::path>& files) {
  TestResults all;
  for (const std::filesystem::path& file : files) {
    Result<TestResults, TestResultsError> one = parse_test_results("", file.string());
    if (!one.ok()) return one.error();
  }
  return all;
}

Result<std::vector<std::filesystem::path>, TestResultsError> find_test_result_files(
    const std::filesystem::path& base, const std::vector<std::string>& specs) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  for (const std::string& spec : specs) {
    const fs::path path = fs::path(spec).is_absolute() ? fs::path(spec) : base / spec;
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
      found.push_back(path);
    } else if (fs::is_directory(path, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
          found.push_back(entry.path());
        }
      }
    } else {
      return TestResultsError{"test results: no file matches '" + spec + "'"};
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace zandrel
