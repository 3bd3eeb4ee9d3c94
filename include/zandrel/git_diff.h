// Change-set readers: the new-side lines a unified diff adds, and the
// requirement ids and titles of a manifest text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "zandrel/export.h"
#include "zandrel/line_set.h"
#include "zandrel/result.h"

namespace zandrel {

struct GitError {
  std::string message;
};

// File path (as its "+++" header names it) to the 1-based new-side lines the
// diff adds.
using TouchedLines = std::map<std::string, LineSet>;

// Reads a unified diff as git prints it. Every input yields a map (possibly
// empty); the error side is never produced. A "+++" line names the new side
// of a file only directly after a "--- " line; elsewhere it is an added line.
// Context lines count as lines of the new file. The map takes a few times
// the size of the text at most, and far less for diffs of long runs of
// added lines.
//
// A header names its file the ways git writes it: +++ b/NAME, the name
// ending at the first tab (git ends a name holding a space with one), or
// C-quoted, +++ "b/NAME", when the name holds a double quote, a backslash,
// a control character or (by default) a byte above 0x7F. A quoted name is
// unescaped (\a \b \t \n \v \f \r \" \\ and \ooo, three octal digits for a
// byte) and its bytes read as UTF-8, invalid sequences becoming U+FFFD. A
// quoted name without "b/", or one not quoted properly, is the header of no
// file, like +++ /dev/null.
ZANDREL_EXPORT Result<TouchedLines, GitError> parse_diff(std::string_view diff);

// Requirement id to title ("" when the entry has none).
using IdTitleMap = std::map<std::string, std::string>;

// Reads the ids and titles of manifest text. Fails with "parse manifest at
// ref: {detail}" when the text is not TOML of the expected shape.
ZANDREL_EXPORT Result<IdTitleMap, GitError> id_title_pairs(std::string_view manifest_text);

}  // namespace zandrel
