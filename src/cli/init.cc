// zandrel init: creates a starter zandrel.toml in the root, declaring the ids
// that tags already use when asked; never replaces an existing manifest.
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/cli.h"
#include "common/stream_text.h"
#include "manifest/starter.h"
#include "zandrel/scan.h"

namespace zandrel::cli {
namespace {

// The requirement ids of every tag under `root`, sorted and unique, scanned
// as the starter manifest will scan: the whole root less its exclusions, the
// built-in file table and id prefix, the built-in stages and the starter's.
std::vector<std::string> tagged_ids(const std::string& root) {
  const CustomStage starter_stage{std::string(STARTER_STAGE), std::nullopt};
  const StageSet stages = stage_set({&starter_stage, 1});
  const std::vector<std::string> exclude(STARTER_EXCLUDES.begin(), STARTER_EXCLUDES.end());
  const ScanResult scan = scan_tree(root, {"."}, exclude, stages);
  std::set<std::string> ids;
  for (const TagHit& hit : scan.hits) ids.insert(hit.id);
  return {ids.begin(), ids.end()};
}

}  // namespace

// [impl->ZR-INIT-001]
int run_init(const InitOptions& options) {
  namespace fs = std::filesystem;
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
      options.from_tags ? tagged_ids(options.root) : std::vector<std::string>{};
  const Result<size_t, WriteError> written =
      create_file_atomically(manifest, starter_manifest(ids));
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
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
