// Where the test cases of result files stand in the repository: the file a
// result names (absolute, relative to the root, relative to the result
// file's directory, or only a dotted Python class name) matched to the
// repository-relative paths of the scanned files. Internal to the trace
// module.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zandrel/test_results.h"
#include "zandrel/vocabulary.h"

namespace zandrel {

class TestPathResolver {
 public:
  // `root` is the repository root as the scan was given it; `known` the
  // repository-relative paths a test may be matched to.
  TestPathResolver(const std::filesystem::path& root, const std::vector<std::string>& known);

  // The known path of the file of `test`, read from `result_file` (as
  // given), or nothing when it names none or none can be told apart:
  // - a `file` that is absolute: the root is removed by whole components
  //   (the root as given made absolute, or its canonical form); a file
  //   outside the root is matched by its tail, as below;
  // - a relative `file`: the known path equal to it, then the one it names
  //   relative to the result file's directory, then by its tail: the one
  //   known path that ends with its whole components (two or more: none),
  //   or else the longest known path that it ends with; a path that climbs
  //   out of both with ".." (a compiler's __FILE__ in a build directory) by
  //   its tail below the last "..";
  // - no `file`: the class name read as a Python module,
  //   "pkg.tests.test_x" as "pkg/tests/test_x.py", dropping trailing
  //   components (a class's name) until one is known by the rules of a
  //   relative file without the result file's directory.
  // Cannot fail.
  std::optional<std::string> resolve(const TestCaseResult& test,
                                     std::string_view result_file) const;

  // The repository-relative path of `path` (relative to the working
  // directory, or absolute) when it lies below the root; nothing otherwise.
  // Only the text is looked at. Cannot fail.
  std::optional<std::string> inside_root(const std::filesystem::path& path) const;

 private:
  std::optional<std::string> known_relative(std::string_view relative) const;
  std::optional<std::string> below_root(const std::filesystem::path& absolute) const;
  std::optional<std::string> by_suffix(std::string_view relative) const;

  std::vector<std::filesystem::path> roots_;  // absolute forms of the root
  std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>>
      by_name_;  // final component to the known paths ending in it
};

}  // namespace zandrel
