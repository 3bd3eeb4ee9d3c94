/*
 * Runs the scan on the calling thread, pulling one item at a time from the source and appending
 * its records before asking for the next, so records of each kind keep the source's order. The
 * path helper also gives the source its prefix for picking listed files under a root.
 */
#include "zandrel/scan.h"

#include <algorithm>

#include "common/text.h"
#include "scan/scan_source.h"

namespace zandrel {
namespace {

// Components of `path` that name something: "." and the empty component a
// trailing separator leaves are dropped.
std::vector<std::filesystem::path> named_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& part : path) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

// Purely textual: ".." is kept and links are not resolved. A path equal to the root gives "",
// which the source takes as covering every listed file.
std::string relative_path(const std::filesystem::path& repo_root,
                          const std::filesystem::path& full_path) {
  const std::vector<std::filesystem::path> root = named_components(repo_root);
  const std::vector<std::filesystem::path> full = named_components(full_path);
  size_t first = 0;
  // The size test keeps std::equal inside `full`. Root "/a/b" does not match "/a/bc/x", which
  // stays whole.
  if (full.size() >= root.size() && std::equal(root.begin(), root.end(), full.begin())) {
    first = root.size();
  }
  std::string out;
  for (size_t k = first; k < full.size(); ++k) {
    const std::string& text = full[k].native();
    if (text == "/") {
      out += '/';  // an absolute path not under the root, used whole
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += lossy_utf8(text);
  }
  return out;
}

// Leaves `tracked_files` unset; a caller wanting listed files sets it afterwards.
ScanOptions scan_options(const Manifest& manifest) {
  ScanOptions options;
  options.files = FileRules(manifest.extensions);
  options.id_prefixes = manifest.id_prefixes;
  options.invalid_utf8 = manifest.invalid_utf8;
  options.tag_errors = manifest.tag_errors;
  options.markdown_code = manifest.markdown_code;
  return options;
}

ScanResult scan_tree(const std::filesystem::path& repo_root,
                     const std::vector<std::filesystem::path>& roots,
                     const std::vector<std::string>& exclude, const StageSet& stages,
                     const ScanOptions& options) {
  ScanSource source(repo_root, roots, exclude, options);
  // One reader for all files, so its buffer is reused.
  FileReader reader(stages, options);
  ScanResult result;
  while (std::optional<ScanItem> item = source.next()) {
    append_item_records(result, reader, *std::move(item));
  }
  return result;
}

}  // namespace zandrel
