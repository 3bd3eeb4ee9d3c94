/*
 * Climbs from a starting directory to the nearest one holding a manifest, and separately judges
 * whether a manifest found above the start may be used. The search itself applies no ownership
 * test, so a caller has to ask for that judgement with the directory the search returned.
 */
#include "manifest/locate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace zandrel {

namespace fs = std::filesystem;

namespace {

// Why a file owned by `owner` is not trusted, or nothing when it is.
std::optional<std::string> foreign_owner(uid_t owner) {
  if (owner == ::geteuid() || owner == 0) return std::nullopt;
  return "belongs to uid " + std::to_string(owner) + ", neither you nor root";
}

}  // namespace

// [impl->ZR-MANIFEST-LOCATE-001]
Result<fs::path, ManifestNotFound> find_manifest_directory(const fs::path& start) {
  std::error_code ec;
  // Normalising removes ".." before the climb: "/a/b/../c" becomes "/a/c", whereas the plain
  // parent of "/a/b/.." would be "/a/b", a step down.
  fs::path directory = fs::absolute(start, ec).lexically_normal();
  if (ec) directory = start;
  // "a/b/" normalises to "a/b/" with an empty last part; its parent is "a/b".
  if (!directory.has_filename() && directory.has_relative_path())
    directory = directory.parent_path();
  ManifestNotFound not_found;
  while (true) {
    // Links are not followed, so a dangling one still ends the search here.
    const fs::file_status status = fs::symlink_status(directory / MANIFEST_FILE_NAME, ec);
    if (!ec && fs::exists(status)) return directory;
    not_found.searched.push_back(directory);
    const fs::path parent = directory.parent_path();
    // The root is its own parent; a relative path, kept when absolute() fails, runs out to an
    // empty one.
    if (parent == directory || parent.empty()) return not_found;
    directory = parent;
  }
}

// [impl->ZR-MANIFEST-PLANTED-001]
std::optional<ManifestError> check_parent_manifest(const fs::path& directory) {
  const fs::path file = directory / MANIFEST_FILE_NAME;
  const auto refuse = [&](const std::string& reason) {
    return ManifestError{"manifest_error: refusing " + file.string() +
                         ", found above the current directory: " + reason +
                         "; if you trust it, pass --root " + directory.string()};
  };
  struct stat entry {};
  if (::lstat(file.c_str(), &entry) != 0) return std::nullopt;
  // lstat gave the owner of the link itself; the file it leads to is judged separately below.
  if (const auto reason = foreign_owner(entry.st_uid)) return refuse("it " + *reason);
  if (S_ISLNK(entry.st_mode)) {
    struct stat target {};
    std::error_code ec;
    const fs::path resolved = fs::canonical(file, ec);
    if (!ec && ::stat(resolved.c_str(), &target) == 0) {
      if (const auto reason = foreign_owner(target.st_uid)) {
        return refuse("it leads to " + resolved.string() + ", which " + *reason);
      }
    }
  }
  struct stat holder {};
  // Mode 0755 passes; 1777 has the 0002 bit and is refused, sticky bit or not.
  if (::stat(directory.c_str(), &holder) == 0 && (holder.st_mode & S_IWOTH) != 0) {
    return refuse("any user may write to " + directory.string());
  }
  return std::nullopt;
}

}  // namespace zandrel
