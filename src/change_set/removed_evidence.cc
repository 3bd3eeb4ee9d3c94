/*
 * Treats each removed run as a small file of its own, scanning it in the language its path names,
 * then shifts the hits back to line numbers of the old file.
 */
#include "change_set/removed_evidence.h"

#include <optional>
#include <string_view>

#include "common/text.h"

namespace zandrel {

std::vector<TouchedTag> removed_tags(const std::vector<RemovedRun>& runs, const StageSet& stages,
                                     const ScanOptions& options) {
  std::vector<TouchedTag> tags;
  for (const RemovedRun& run : runs) {
    const std::string_view path = run.path;
    const std::optional<Lang> lang = options.files.lang_for_name(last_path_component(path));
    if (!lang) continue;
    ScanResult found = scan_file(run.text, *lang, run.path, stages, text_rules(options));
    for (TagHit& hit : found.hits) {
      tags.push_back({std::move(hit.id), std::move(hit.stage), std::move(hit.path),
                      run.first_line + hit.line - 1});
    }
  }
  return tags;
}

}  // namespace zandrel
