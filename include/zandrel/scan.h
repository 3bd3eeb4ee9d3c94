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
  // without a scan record; one that is itself a link is named in the
  // result's `unfollowed_links`.
  std::optional<std::vector<std::string>> tracked_files;
  InvalidUtf8 invalid_utf8 = InvalidUtf8::Error;    // a file that is not UTF-8
  TagErrors tag_errors = TagErrors::All;            // which malformed tags are errors
  MarkdownCode markdown_code = MarkdownCode::Read;  // code in Markdown files
};

// A comment holding this text makes the scan pass over every tag-shaped
// token of its line: tags and malformed tags alike.
inline constexpr std::string_view IGNORE_MARKER = "zandrel:ignore";

// How the text of one file is read for tags, beyond its comment rule: the
// prefixes a tag's id may take (a view of the caller's list), which
// malformed tags are errors and whether Markdown code is read.
struct TextRules {
  std::span<const std::string> id_prefixes = default_id_prefixes();
  TagErrors tag_errors = TagErrors::All;
  MarkdownCode markdown_code = MarkdownCode::Read;
};

// The text rules `options` sets, viewing its id prefixes.
ZANDREL_EXPORT TextRules text_rules(const ScanOptions& options);

// The options `manifest` sets: its [scan] extensions, id_prefixes and the
// settings invalid_utf8, tag_errors and markdown_code. Leaves
// `tracked_files` unset: listing them takes git, which the caller runs.
ZANDREL_EXPORT ScanOptions scan_options(const Manifest& manifest);

// Walks every root under `repo_root` (used as given, not canonicalised) and
// returns the hits, malformed tags and failures found. Below a root no
// symbolic link is followed, not even one put in a directory's place while
// the scan runs: every directory and file is opened by its name in a
// directory already open. Files an `exclude` pattern matches are not read,
// and directories a pattern ending in "/**" or "/*" leaves wholly out are
// not entered, so failures inside them go unreported. The links met and
// not followed, but for those an exclude pattern matches, are listed in
// `unfollowed_links`; with `tracked_files`, only listed files of a known
// language can be found to be links. Never fails as a whole: unreadable
// files and directories become ScanError records.
ZANDREL_EXPORT ScanResult scan_tree(const std::filesystem::path& repo_root,
                                    const std::vector<std::filesystem::path>& roots,
                                    const std::vector<std::string>& exclude, const StageSet& stages,
                                    const ScanOptions& options = {});

// Scans the text of one file: its lines, their comment regions and their
// tags, read as `rules` says. A line with IGNORE_MARKER in one of its
// regions gives nothing. Returns the hits and parse errors of this file;
// never fails.
ZANDREL_EXPORT ScanResult scan_file(std::string_view text, Lang lang,
                                    std::string_view relative_path, const StageSet& stages,
                                    const TextRules& rules);

// scan_file with the default rules but for `id_prefixes`.
ZANDREL_EXPORT ScanResult
scan_file(std::string_view text, Lang lang, std::string_view relative_path, const StageSet& stages,
          std::span<const std::string> id_prefixes = default_id_prefixes());

// The repository-relative form of a path found by the walk: `repo_root`
// removed by whole components, "." components dropped, joined with "/",
// invalid UTF-8 replaced by U+FFFD.
ZANDREL_EXPORT std::string relative_path(const std::filesystem::path& repo_root,
                                         const std::filesystem::path& full_path);

}  // namespace zandrel
