// The source tree scan: walks the manifest's roots, reads every file of a
// known language that no exclude pattern matches, and collects its tags.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scan/regions.h"
#include "scan/tag.h"

namespace zandrel {

// Walks every root under `repo_root` (used as given, not canonicalised) and
// returns the hits, malformed tags and failures found. Files an `exclude`
// pattern matches are not read, and directories a pattern ending in "/**"
// or "/*" leaves wholly out are not entered, so failures inside them go
// unreported. Never fails as a whole: unreadable files and directories
// become ScanError records.
ScanResult scan_tree(const std::filesystem::path& repo_root,
                     const std::vector<std::filesystem::path>& roots,
                     const std::vector<std::string>& exclude, const StageSet& stages);

// Scans the text of one file: its lines, their comment regions and their
// tags. Returns the hits and parse errors of this file.
ScanResult scan_file(std::string_view text, Lang lang, std::string_view relative_path,
                     const StageSet& stages);

// The repository-relative form of a path found by the walk: `repo_root`
// removed by whole components, "." components dropped, joined with "/",
// invalid UTF-8 replaced by U+FFFD.
std::string relative_path(const std::filesystem::path& repo_root,
                          const std::filesystem::path& full_path);

}  // namespace zandrel
