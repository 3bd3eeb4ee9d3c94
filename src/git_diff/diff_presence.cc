#include "git_diff/diff_presence.h"

namespace zandrel {

bool holds_diff(std::string_view text) {
  bool after_old_header = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.starts_with("diff --git ") || line.starts_with("@@ -")) return true;
    if (after_old_header && line.starts_with("+++ ")) return true;
    after_old_header = line.starts_with("--- ");
  }
  return false;
}

}  // namespace zandrel
