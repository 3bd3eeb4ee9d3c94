/*
 * Reads the text line by line up to the first sign of a diff, carrying between lines only whether
 * the previous one began with "--- ".
 */
#include "git_diff/diff_presence.h"

#include "git_diff/diff_lines.h"
#include "zandrel/git_diff.h"

namespace zandrel {

bool holds_diff(std::string_view text) {
  bool after_old_header = false;
  DiffLines lines(text);
  while (const std::optional<std::string_view> next = lines.next()) {
    const std::string_view line = *next;
    if (line.starts_with("diff --git ") || line.starts_with("@@ -")) return true;
    if (after_old_header && line.starts_with("+++ ")) return true;
    after_old_header = line.starts_with("--- ");
  }
  return false;
}

}  // namespace zandrel
