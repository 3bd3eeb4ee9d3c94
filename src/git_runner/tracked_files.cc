/*
 * Splits NUL-separated text into paths in one forward pass.
 */
#include "git_runner/tracked_files.h"

namespace zandrel {

std::vector<std::string> parse_ls_files(std::string_view output) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view path = output.substr(start, end - start);
    // Only neighbours are compared: a, a, b gives a, b, while a, b, a keeps all three.
    if (!path.empty() && (paths.empty() || paths.back() != path)) paths.emplace_back(path);
    start = end + 1;
  }
  return paths;
}

}  // namespace zandrel
