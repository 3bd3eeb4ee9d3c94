/*
 * Matches the file or class name of a test result to a repository-relative path. The constructor
 * stores up to two absolute spellings of the root and groups the known paths by final component;
 * the lookups only read these. An absolute file has a root cut off its front, a relative one is
 * looked up as written and then beside the result file, and when that fails tails are compared.
 * Without a file, the dotted class name is tried as .py paths, longest first. No match and an
 * ambiguous one both come back as nullopt.
 */
#include "trace/test_paths.h"

#include <algorithm>
#include <system_error>

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// The "/"-joined components of a normal relative path, without "." ones;
// nothing when it climbs out with "..".
std::optional<std::string> clean_relative(const fs::path& path) {
  std::string out;
  // Normalizing folds inner ".." first, so "a/../b" gives "b" and only a leading ".." is left to
  // reject.
  for (const fs::path& component : path.lexically_normal()) {
    const std::string part = component.generic_string();
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  // A path that names no file, such as "." or "a/..", ends up empty here.
  if (out.empty()) return std::nullopt;
  return out;
}

// The "/"-joined components of `path` after its last ".." (and without "."
// ones); "" when none follows it.
std::string below_last_parent(const fs::path& path) {
  std::string tail;
  for (const fs::path& component : path.lexically_normal()) {
    const std::string part = component.generic_string();
    if (part == "..") {
      tail.clear();
    } else if (!part.empty() && part != ".") {
      if (!tail.empty()) tail += '/';
      tail += part;
    }
  }
  return tail;
}

std::string_view final_component(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

TestPathResolver::TestPathResolver(const fs::path& root, const std::vector<std::string>& known) {
  std::error_code error;
  const fs::path absolute = fs::absolute(root, error).lexically_normal();
  if (!error) roots_.push_back(absolute);
  // Resolves symlinks in the part of the root that exists, so paths written through either
  // spelling match.
  const fs::path canonical = fs::weakly_canonical(root, error);
  if (!error && canonical != absolute) roots_.push_back(canonical);
  for (const std::string& path : known) {
    std::vector<std::string>& same_name = by_name_[std::string(final_component(path))];
    // A repeated path must be dropped: by_suffix would count it as two candidates and give up.
    if (std::find(same_name.begin(), same_name.end(), path) == same_name.end()) {
      same_name.push_back(path);
    }
  }
}

std::optional<std::string> TestPathResolver::below_root(const fs::path& absolute) const {
  // Normalized before comparing, so "/repo/../x" does not pass as lying below "/repo". Whole
  // components are compared, so "/repo2/x" does not either.
  const fs::path normal = absolute.lexically_normal();
  for (const fs::path& root : roots_) {
    auto p = normal.begin();
    bool inside = true;
    for (const fs::path& component : root) {
      if (component.empty()) continue;  // a trailing separator
      if (p == normal.end() || *p != component) {
        inside = false;
        break;
      }
      ++p;
    }
    if (!inside) continue;
    fs::path rest;
    for (; p != normal.end(); ++p) rest /= *p;
    // The root itself leaves an empty rest, which yields nothing, and the next root is tried.
    if (std::optional<std::string> relative = clean_relative(rest)) return relative;
  }
  return std::nullopt;
}

std::optional<std::string> TestPathResolver::by_suffix(std::string_view written) const {
  // If one path is the tail of another, both share the final component, so this one list holds
  // every candidate.
  const auto it = by_name_.find(final_component(written));
  if (it == by_name_.end()) return std::nullopt;
  const auto is_tail = [](std::string_view longer, std::string_view tail) {
    // The strict size test keeps the index below in range; the '/' test stops "tests/x.cc" from
    // matching "mytests/x.cc".
    return longer.size() > tail.size() && longer.ends_with(tail) &&
           longer[longer.size() - tail.size() - 1] == '/';
  };
  std::optional<std::string> longer_known;  // a known path ending with `written`
  bool several_longer = false;
  std::optional<std::string> shorter_known;  // the longest known path `written` ends with
  for (const std::string& path : it->second) {
    if (path == written) return path;
    if (is_tail(path, written)) {
      // Stays true after a second match, since longer_known is never reset.
      several_longer = longer_known.has_value();
      longer_known = path;
    } else if (is_tail(written, path) && (!shorter_known || path.size() > shorter_known->size())) {
      shorter_known = path;
    }
  }
  // With "a/tests/x.cc" and "x.cc" known, "tests/x.cc" fits both ways, so neither is chosen.
  if (longer_known && (several_longer || shorter_known)) return std::nullopt;
  return longer_known ? longer_known : shorter_known;
}

std::optional<std::string> TestPathResolver::known_relative(std::string_view relative) const {
  const auto it = by_name_.find(final_component(relative));
  if (it != by_name_.end() &&
      std::find(it->second.begin(), it->second.end(), relative) != it->second.end()) {
    return std::string(relative);
  }
  return std::nullopt;
}

std::optional<std::string> TestPathResolver::inside_root(const fs::path& path) const {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  return below_root(absolute);
}

std::optional<std::string> TestPathResolver::resolve(const TestCaseResult& test,
                                                     std::string_view result_file) const {
  if (!test.file.empty()) {
    const fs::path written(test.file);
    if (written.is_absolute()) {
      if (std::optional<std::string> inside = below_root(written)) return inside;
      // Written on another machine, or in a container: the tail decides.
      return by_suffix(written.lexically_normal().relative_path().generic_string());
    }
    const std::optional<std::string> relative = clean_relative(written);
    if (relative) {
      if (std::optional<std::string> known = known_relative(*relative)) return known;
    }
    std::error_code error;
    // For "build/out.xml" and "../tests/x.cc" this is "tests/x.cc" under the working directory.
    const fs::path beside =
        fs::absolute(fs::path(result_file).parent_path() / written, error).lexically_normal();
    if (!error) {
      if (std::optional<std::string> inside = below_root(beside)) {
        // Only a known path is accepted here; otherwise the tail match below still gets its turn.
        if (std::optional<std::string> known = known_relative(*inside)) return known;
      }
    }
    if (relative) return by_suffix(*relative);
    // It climbs out ("../tests/x_test.cc", as a compiler run in a build
    // directory writes a test's file) to no known place: its tail below the
    // last "..".
    return by_suffix(below_last_parent(written));
  }
  if (test.class_name.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = test.class_name.find('.', start);
    // For the last part dot is npos, and substr clips the huge count to the rest of the name.
    parts.push_back(std::string_view(test.class_name).substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // "pkg.test_x.TestA" is tried as "pkg/test_x/TestA.py", then "pkg/test_x.py", then "pkg.py".
  for (size_t count = parts.size(); count > 0; --count) {
    std::string module;
    for (size_t i = 0; i < count; ++i) {
      // The first round covers all parts, so an empty one, as in "pkg..x", ends the search before
      // any lookup.
      if (parts[i].empty()) return std::nullopt;
      if (i != 0) module += '/';
      module += parts[i];
    }
    module += ".py";
    if (std::optional<std::string> known = known_relative(module)) return known;
    if (std::optional<std::string> found = by_suffix(module)) return found;
  }
  return std::nullopt;
}

}  // namespace zandrel
