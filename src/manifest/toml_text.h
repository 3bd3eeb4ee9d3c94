// What the TOML readers of zandrel share: parsing a document safely, and
// describing what they found (value type names, source positions) in their
// error details.
#pragma once

#include <toml++/toml.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "zandrel/result.h"

namespace zandrel {

// The deepest nesting of tables and arrays a document may have. Far beyond
// any real manifest, far below what would exhaust the stack.
inline constexpr size_t MAX_TOML_NESTING = 256;

// Why a TOML text could not be read: the cause and, when known, its line and
// column. Each reader frames it in its own message.
struct TomlError {
  std::string detail;
};

// Parses `text` as TOML. The reader recurses once per level of dotted keys
// and table headers and caps only the nesting of values, so text nested
// deeper than MAX_TOML_NESTING is refused before it gets there. Fails with
// the reader's description of the first syntax error, or with the nesting
// refusal.
Result<toml::table, TomlError> parse_toml(std::string_view text);

// "table", "array", "string", "integer", "float", "boolean", "date", "time",
// "date-time", or "nothing".
std::string_view toml_type_name(toml::node_type type);

// " at line L, column C", or nothing when the reader does not know where.
std::string toml_position_text(const toml::source_region& region);

}  // namespace zandrel
