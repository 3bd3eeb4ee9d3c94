// Change-set readers: the new-side lines a unified diff adds, and the
// requirement ids and titles of a manifest text.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "zandrel/export.h"
#include "zandrel/result.h"

namespace zandrel {

struct GitError {
  std::string message;
};

// File path (as after "+++ b/") to the 1-based new-side lines the diff adds.
using TouchedLines = std::map<std::string, std::set<uint64_t>>;

// Reads a unified diff as git prints it. Every input yields a map (possibly
// empty); the error side is never produced. A "+++" line names the new side
// of a file only directly after a "--- " line; elsewhere it is an added line.
// Context lines count as lines of the new file.
ZANDREL_EXPORT Result<TouchedLines, GitError> parse_diff(std::string_view diff);

// Requirement id to title ("" when the entry has none).
using IdTitleMap = std::map<std::string, std::string>;

// Reads the ids and titles of manifest text. Fails with "parse manifest at
// ref: {detail}" when the text is not TOML of the expected shape.
ZANDREL_EXPORT Result<IdTitleMap, GitError> id_title_pairs(std::string_view manifest_text);

}  // namespace zandrel
