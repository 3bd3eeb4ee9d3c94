// Finding the repository a command was started in: the nearest directory,
// from a starting one up to the file system root, that holds "zandrel.toml",
// and whether a manifest found above the start may be trusted.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "zandrel/manifest.h"
#include "zandrel/result.h"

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

// Judges the manifest that the search found in `directory`, a parent of the
// directory it started from, which anyone might have put there (a shared
// temporary directory, another user's home): it is used only when its
// "zandrel.toml", and the file a symbolic link there leads to, are owned by
// the effective user or by root, and `directory` is not writable by others.
// Returns nothing when it may be used, else a ManifestError naming the file,
// the first reason against it and `--root`, which uses it all the same. A
// manifest that cannot be looked at (gone, a link to nowhere) is left for the
// loader to report. Only looks at the file system; reads no file.
std::optional<ManifestError> check_parent_manifest(const std::filesystem::path& directory);

}  // namespace zandrel
