// How the TOML readers of zandrel describe what they found: value type names
// and source positions for their error details.
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>

namespace zandrel {

// "table", "array", "string", "integer", "float", "boolean", "date", "time",
// "date-time", or "nothing".
std::string_view toml_type_name(toml::node_type type);

// " at line L, column C", or nothing when the reader does not know where.
std::string toml_position_text(const toml::source_region& region);

}  // namespace zandrel
