// The comment regions of a line: the spans in which tags count as evidence.
// The languages and `lang_for` come from zandrel/vocabulary.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/vocabulary.h"

namespace zandrel {

// Regions of one line and the block-comment state to carry to the next line.
struct CommentRegions {
  std::vector<std::string_view> regions;  // views into the line, left to right
  bool in_block = false;                  // the line ended inside "/*"
};

// The comment regions of `line` (without its terminator) for any language.
// `in_block` is the state the previous line of the file left. For Python this
// applies the "#" rule only.
ZANDREL_EXPORT CommentRegions comment_regions(std::string_view line, Lang lang, bool in_block);

// Regions of one Python line and the triple-quote state to carry on.
struct PythonRegions {
  std::vector<std::string_view> regions;
  std::optional<std::string> in_triple;  // the open delimiter, """ or '''
};

// The comment regions of one Python line: "#" comments and triple-quoted
// strings. `in_triple` is the state the previous line of the file left.
ZANDREL_EXPORT PythonRegions python_regions(std::string_view line,
                                            const std::optional<std::string>& in_triple);

}  // namespace zandrel
