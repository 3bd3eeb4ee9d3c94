// The evidence a change takes away: the well-formed tags that stood on the
// lines a diff removes, found with the scan's comment rules.
#pragma once

#include <vector>

#include "change_set/change_set.h"
#include "git_diff/removed_lines.h"
#include "zandrel/scan.h"
#include "zandrel/tag.h"

namespace zandrel {

// The valid tags of known `stages` on the lines of `runs`, in the order of
// the runs and, within a run, of the lines; each with the run's old-side
// path and the old line number. A run's file is read by the comment rule
// `options.files` gives its name (runs of files no rule covers hold no
// tags) and its ids are checked against `options.id_prefixes`; malformed
// tags are passed over. Cannot fail.
//
// Each run is read on its own, starting outside any comment, with the
// block-comment or triple-quote state carried from one of its lines to the
// next. The unchanged lines around a run are not in the diff, so a run that
// begins inside a comment opened above it is read as code until a comment
// opens in it: a tag on such a line is missed, and a tag-like text in a
// string on a line that closes such a comment may be taken for a tag.
std::vector<TouchedTag> removed_tags(const std::vector<RemovedRun>& runs, const StageSet& stages,
                                     const ScanOptions& options);

}  // namespace zandrel
