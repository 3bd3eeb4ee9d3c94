// Fast carrying of the multi-line region state (C block comments, Python
// triple quotes) across lines whose regions nobody needs. The scanner uses
// these to jump from one line that may hold a tag to the next without
// extracting regions for every line in between.
#pragma once

#include <string_view>

namespace zandrel {

// The `in_block` state after feeding every line of `lines` to the C-like
// rule, starting from `in_block`. `lines` is a run of whole lines, each
// ending in "\n" ("\r\n" works too).
bool carry_block_state(std::string_view lines, bool in_block);

// The open triple-quote after feeding every line of `lines` to the Python
// rule: '"' or '\'' for an open """ or ''', 0 for none. `open_quote` is the
// state before the first line, in the same form. `lines` as above.
char carry_triple_state(std::string_view lines, char open_quote);

}  // namespace zandrel
