// A quick look at how deeply a TOML document nests, taken before the TOML
// reader sees it, so that hostile nesting is refused instead of exhausting
// the stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zandrel {

// Estimates, without parsing, how many levels of tables and arrays `text`
// can build: the components of the current table header, every "." of a key
// outside strings and comments (a dotted key adds one level per component),
// and every open "[" or "{" with the components of its current key. The
// estimate never falls below the real depth of a well-formed document; it
// may exceed it (a float's "." counts like a key's, and a bracket counts two
// levels). Returns the 1-based line where the estimate first exceeds
// `limit`, or nothing when it never does. Malformed text gives some answer
// and never fails; the TOML reader reports the fault.
std::optional<size_t> line_past_nesting_limit(std::string_view text, size_t limit);

}  // namespace zandrel
