// The source tree scan: walks the manifest's roots (or takes the files git
// tracks under them), reads every file of a known language that no exclude
// pattern matches, and collects its tags.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/file_rules.h"
#include "zandrel/manifest.h"
#include "zandrel/regions.h"
#include "zandrel/tag.h"

namespace zandrel {

// What a scan may do beyond its roots, exclusions and stages. The defaults
// are the plain scan: built-in file table, "REQ-" ids, every file walked.
struct ScanOptions {
  FileRules files;  // which files are read, with which comment rule
  std::vector<std::string> id_prefixes{std::string(DEFAULT_ID_PREFIX)};  // of a tag's id
  // When set, the scan walks nothing and reads, of these files, the ones
  // under a root: repository-relative, "/"-separated paths as `git ls-files`
  // lists them. A listed file that is missing, is not a regular file, or has
  // a symbolic link anywhere on its path (none is followed), is passed over
  // without a record.
  std::optional<std::vector<std::string>> tracked_files;
};

// The options `manifest` sets: its [scan] extensions and id_prefixes. Leaves
// `tracked_files` unset: listing them takes git, which the caller runs.
ZANDREL_EXPORT ScanOptions scan_options(const Manifest& manifest);

// Walks every root under `repo_root` (used as given, not canonicalised) and
// returns the hits, malformed tags and failures found. Below a root no
// symbolic link is followed, not even one put in a directory's place while
// the scan runs: every directory and file is opened by its name in a
// directory already open. Files an `exclude` pattern matches are not read,
// and directories a pattern ending in "/**" or "/*" leaves wholly out are
// not entered, so failures inside them go unreported. Never fails as a
// whole: unreadable files and directories become ScanError records.
ZANDREL_EXPORT ScanResult scan_tree(const std::filesystem::path& repo_root,
                                    const std::vector<std::filesystem::path>& roots,
                                    const std::vector<std::string>& exclude, const StageSet& stages,
                                    const ScanOptions& options = {});

// Scans the text of one file: its lines, their comment regions and their
// tags, a tag's id checked against `id_prefixes`. Returns the hits and parse
// errors of this file.
ZANDREL_EXPORT ScanResult
scan_file(std::string_view text, Lang lang, std::string_view relative_path, const StageSet& stages,
          std::span<const std::string> id_prefixes = default_id_prefixes());

// The repository-relative form of a path found by the walk: `repo_root`
// removed by whole components, "." components dropped, joined with "/",
// invalid UTF-8 replaced by U+FFFD.
ZANDREL_EXPORT std::string relative_path(const std::filesystem::path& repo_root,
                                         const std::filesystem::path& full_path);

}  // namespace zandrel
