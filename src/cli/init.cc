// zandrel init: creates a starter zandrel.toml in the root, with the id
// prefixes asked for, the ids that tags already use when asked, and a
// commented rule for each file type found that the built-in table does not
// read; never replaces an existing manifest.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "cli/cli.h"
#include "common/glob.h"
#include "common/stream_text.h"
#include "common/text.h"
#include "manifest/starter.h"
#include "scan/walk.h"
#include "vocabulary/ids.h"
#include "zandrel/scan.h"

namespace zandrel::cli {
namespace {

// The starter's exclusions, compiled: whole directories the walk skips, and
// every pattern for the files it meets.
struct StarterExclusions {
  std::vector<Glob> directories;
  std::vector<Glob> files;

  StarterExclusions() {
    for (const std::string_view pattern : STARTER_EXCLUDES) {
      if (std::optional<Glob> directory = compile_directory_pattern(pattern)) {
        directories.push_back(std::move(*directory));
      }
      if (std::optional<Glob> file = Glob::compile(pattern)) files.push_back(std::move(*file));
    }
  }

  static bool any_matches(const std::vector<Glob>& globs, std::string_view path) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const Glob& glob) { return glob.matches(path); });
  }
};

// The files under `root` that the built-in file table does not read but a
// suggested rule would, counted by type: most files first, then by key. The
// walk is the starter's scan (the whole root less its exclusions); a part
// it cannot walk is passed over, as the count is only a hint.
std::vector<TypeCount> unread_types(const std::string& root) {
  const StarterExclusions exclusions;
  TreeWalker walker(root, ".", [&](std::string_view directory) {
    return StarterExclusions::any_matches(exclusions.directories, directory);
  });
  std::map<std::string_view, uint64_t> counts;
  while (const std::optional<WalkEvent> event = walker.next()) {
    const auto* file = std::get_if<WalkFile>(&*event);
    if (file == nullptr) continue;
    const std::optional<SuggestedRule> rule = suggested_rule_for(file->name);
    if (!rule) continue;
    if (StarterExclusions::any_matches(exclusions.files, walker.current_relative_path())) continue;
    ++counts[rule->key];
  }
  std::vector<TypeCount> types;
  for (const auto& [key, files] : counts) types.push_back({key, files});
  std::stable_sort(types.begin(), types.end(),
                   [](const TypeCount& a, const TypeCount& b) { return a.files > b.files; });
  return types;
}

// The requirement ids of every tag under `root`, sorted and unique, scanned
// as the starter manifest will scan: the whole root less its exclusions, the
// built-in file table, the id prefixes given, the built-in stages and the
// starter's.
std::vector<std::string> tagged_ids(const std::string& root,
                                    const std::vector<std::string>& prefixes) {
  const CustomStage starter_stage{std::string(STARTER_STAGE), std::nullopt};
  const StageSet stages = stage_set({&starter_stage, 1});
  const std::vector<std::string> exclude(STARTER_EXCLUDES.begin(), STARTER_EXCLUDES.end());
  ScanOptions options;
  if (!prefixes.empty()) options.id_prefixes = prefixes;
  const ScanResult scan = scan_tree(root, {"."}, exclude, stages, options);
  std::set<std::string> ids;
  for (const TagHit& hit : scan.hits) ids.insert(hit.id);
  return {ids.begin(), ids.end()};
}

// The prefixes as given, each once, in the order first given.
std::vector<std::string> unique_prefixes(const std::vector<std::string>& given) {
  std::vector<std::string> prefixes;
  for (const std::string& prefix : given) {
    if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) {
      prefixes.push_back(prefix);
    }
  }
  return prefixes;
}

// "'REQ-'" or "'SWR-' or 'SYS-'": the prefixes a scan looked for.
std::string quoted_prefixes(const std::vector<std::string>& prefixes) {
  std::vector<std::string> quoted;
  for (const std::string& prefix : prefixes) quoted.push_back("'" + prefix + "'");
  if (quoted.empty()) quoted.push_back("'" + std::string(DEFAULT_ID_PREFIX) + "'");
  return join_as_list(quoted, "or");
}

// "java 12, go 3 and Makefile 1".
std::string counted_types(const std::vector<TypeCount>& types) {
  std::vector<std::string> parts;
  for (const TypeCount& type : types) {
    parts.push_back(std::string(type.key) + " " + std::to_string(type.files));
  }
  return join_as_list(parts, "and");
}

}  // namespace

// [impl->ZR-INIT-001]
int run_init(const InitOptions& options) {
  namespace fs = std::filesystem;
  for (const std::string& prefix : options.id_prefixes) {
    if (!is_valid_id_prefix(prefix)) {
      return fail("zandrel init: invalid --id-prefix '" + prefix +
                  "' (expected a letter, then letters, digits, '_', '.' or '-')");
    }
  }
  const std::vector<std::string> prefixes = unique_prefixes(options.id_prefixes);
  const fs::path manifest = (fs::path(options.root) / MANIFEST_FILE_NAME).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) {
    return fail("zandrel init: --root '" + options.root + "' is not a directory");
  }
  // A link to nowhere stands there too: it is not replaced either.
  if (fs::symlink_status(manifest, ec).type() != fs::file_type::not_found) {
    return fail("zandrel init: " + manifest.string() +
                " already exists; it is left as it is (edit it, or remove it to start again)");
  }
  const std::vector<std::string> ids =
      options.from_tags ? tagged_ids(options.root, prefixes) : std::vector<std::string>{};
  const std::vector<TypeCount> unread = unread_types(options.root);
  const StarterSettings settings{
      .tagged_ids = ids, .id_prefixes = prefixes, .unread_types = unread};
  const Result<size_t, WriteError> written =
      create_file_atomically(manifest, starter_manifest(settings));
  if (!written.ok()) return fail("zandrel init: " + written.error().message);
  std::string message = "created " + stream_text(manifest.string());
  if (!options.from_tags) {
    message += "\n";
  } else if (ids.empty()) {
    message += "; no tags were found, so it declares only the example requirement\n";
  } else {
    message += " with the " + std::to_string(ids.size()) +
               " requirement id(s) that tags use; write their titles, then run 'zandrel lint'\n";
  }
  write_stdout(message);
  if (options.from_tags && ids.empty()) {
    warn("zandrel init: no tag names an id beginning " + quoted_prefixes(prefixes) +
         "; for ids with other prefixes, remove " + manifest.string() +
         " and run 'zandrel init --from-tags --id-prefix PREFIX' (repeatable)");
  }
  if (!unread.empty()) {
    warn("zandrel init: the built-in file table does not read " + counted_types(unread) +
         " file(s) here" + (options.from_tags ? ", so --from-tags did not look in them" : "") +
         "; " + manifest.string() + " holds a commented [scan] extensions line that would");
  }
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
