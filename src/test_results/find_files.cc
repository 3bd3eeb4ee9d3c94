// Finding the result files a user names: files, directories of them and
// glob patterns.
#include <algorithm>
#include <system_error>

#include "common/glob.h"
#include "zandrel/test_results.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != text.npos; }

// Links are followed, so a link to a regular file counts; an entry whose status cannot be read
// does not.
bool is_regular(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error);
}

// Every regular file below `dir` (at any depth; links to directories are
// not followed), with its path relative to `dir` in "/" form.
std::vector<std::pair<fs::path, std::string>> files_below(const fs::path& dir) {
  std::vector<std::pair<fs::path, std::string>> files;
  std::error_code error;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
  // An error ends the walk but keeps the files found so far; a `dir` that cannot be opened gives
  // an empty list.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!is_regular(*it)) continue;
    files.emplace_back(it->path(), it->path().lexically_relative(dir).generic_string());
  }
  return files;
}

TestResultsError no_match(std::string_view location) {
  return TestResultsError{"test results: no file matches '" + std::string(location) + "'"};
}

}  // namespace

// Relative locations are taken from `base`. Each location must add at least one file, or the whole
// call fails at the first that does not. The result is normalized, sorted and free of duplicates.
Result<std::vector<fs::path>, TestResultsError> find_test_result_files(
    const fs::path& base, const std::vector<std::string>& locations) {
  std::vector<fs::path> found;
  for (const std::string& location : locations) {
    const fs::path named = fs::path(location).is_absolute() ? fs::path(location) : base / location;
    const size_t before = found.size();
    std::error_code error;
    const fs::file_status status = fs::status(named, error);
    // What exists under the exact name wins over reading it as a pattern, so a file really called
    // "r[1].xml" is found as itself. The ".xml" filter applies to directories only.
    if (fs::is_directory(status)) {
      for (auto& [path, relative] : files_below(named)) {
        if (path.extension() == ".xml") found.push_back(std::move(path));
      }
    } else if (fs::exists(status)) {
      found.push_back(named);
    } else if (has_wildcard(location)) {
      // The pattern's leading components without wildcards name the
      // directory the walk starts from; the rest is matched below it.
      const fs::path pattern_path(location);
      fs::path start = pattern_path.is_absolute() ? pattern_path.root_path() : base;
      auto component = pattern_path.begin();
      if (pattern_path.is_absolute()) ++component;
      std::string rest;
      bool literal = true;
      for (; component != pattern_path.end(); ++component) {
        const std::string part = component->generic_string();
        literal = literal && !has_wildcard(part) && std::next(component) != pattern_path.end();
        if (literal) {
          start /= *component;
        } else {
          rest += rest.empty() ? part : "/" + part;
        }
      }
      const std::optional<Glob> glob = Glob::compile(rest);
      if (!glob) {
        return TestResultsError{"test results: malformed pattern '" + location + "'"};
      }
      for (auto& [path, relative] : files_below(start)) {
        if (glob->matches(relative)) found.push_back(std::move(path));
      }
    }
    // Counted before duplicates go, so a location that only repeats files already found still
    // passes.
    if (found.size() == before) return no_match(location);
  }
  // Normalizing first lets "a/./r.xml" and "a/r.xml" compare equal, and sorting puts them side by
  // side, as std::unique needs. Links are not resolved: two names for one file both stay.
  for (fs::path& path : found) path = path.lexically_normal();
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace zandrel
