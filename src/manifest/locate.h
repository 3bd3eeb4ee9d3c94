// Finding the repository a command was started in: the nearest directory,
// from a starting one up to the file system root, that holds "zandrel.toml".
#pragma once

#include <filesystem>
#include <vector>

#include "common/result.h"

namespace zandrel {

// Why no manifest was found: every directory looked in, nearest first, the
// last being the file system root.
struct ManifestNotFound {
  std::vector<std::filesystem::path> searched;
};

// The first of `start` (made absolute) and its parents, in that order, in
// which an entry named "zandrel.toml" exists (of any kind: what it holds is
// for the loader to judge). Fails with the directories searched when none
// has one; a directory that cannot be looked into counts as having none.
// Only looks at the file system; reads no file.
Result<std::filesystem::path, ManifestNotFound> find_manifest_directory(
    const std::filesystem::path& start);

}  // namespace zandrel
