#include "manifest/locate.h"

#include <system_error>

#include "manifest/manifest.h"

namespace zandrel {

namespace fs = std::filesystem;

Result<fs::path, ManifestNotFound> find_manifest_directory(const fs::path& start) {
  std::error_code ec;
  fs::path directory = fs::absolute(start, ec).lexically_normal();
  if (ec) directory = start;
  // "a/b/" normalises to "a/b/" with an empty last part; its parent is "a/b".
  if (!directory.has_filename() && directory.has_relative_path())
    directory = directory.parent_path();
  ManifestNotFound not_found;
  while (true) {
    const fs::file_status status = fs::symlink_status(directory / MANIFEST_FILE_NAME, ec);
    if (!ec && fs::exists(status)) return directory;
    not_found.searched.push_back(directory);
    const fs::path parent = directory.parent_path();
    if (parent == directory || parent.empty()) return not_found;
    directory = parent;
  }
}

}  // namespace zandrel
