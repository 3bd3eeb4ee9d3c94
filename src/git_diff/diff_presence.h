// Telling a diff from other text: whether an input handed over as a unified
// diff holds any diff at all, so that a wrong or empty input can be flagged
// instead of reading silently as "no lines touched".
#pragma once

#include <string_view>

namespace zandrel {

// True when `text` holds a file header of a unified diff (a "diff --git "
// line, or a "--- " line directly followed by a "+++ " line) or a hunk
// header (a line beginning "@@ -"). Lines may end in "\r\n". Cannot fail.
bool holds_diff(std::string_view text);

}  // namespace zandrel
