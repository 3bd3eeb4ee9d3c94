/*
 * Turns a finding into the file and line it is anchored to. The constructor keeps the declaration
 * lines of the manifest in a map by requirement id, and locate reads that map only when the
 * finding's own path is absent or cleans to nothing.
 */
#include "output/finding_location.h"

#include <vector>

namespace zandrel {

FindingLocator::FindingLocator(const Manifest& manifest) {
  declaration_lines_.reserve(manifest.requirements.size());
  for (const Requirement& requirement : manifest.requirements) {
    if (requirement.line != 0) declaration_lines_.emplace(requirement.id, requirement.line);
  }
}

FindingLocation FindingLocator::locate(const Finding& finding) const {
  if (finding.path) {
    std::string path = clean_relative_path(*finding.path);
    if (!path.empty()) {
      const uint64_t line = finding.line.value_or(1);
      return FindingLocation{std::move(path), line == 0 ? 1 : line};
    }
  }
  FindingLocation location{std::string(MANIFEST_FILE_NAME), 1};
  if (finding.requirement_id) {
    const auto it = declaration_lines_.find(*finding.requirement_id);
    if (it != declaration_lines_.end()) location.line = it->second;
  }
  return location;
}

// Keeps a stack of components: "a/./b/../c" keeps a, then b, drops b at "..", and gives "a/c".
std::string clean_relative_path(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else {
        kept.push_back(component);
      }
    } else if (!component.empty() && component != ".") {
      kept.push_back(component);
    }
    start = end + 1;
  }
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i != 0) out += '/';
    out.append(kept[i]);
  }
  return out;
}

}  // namespace zandrel
