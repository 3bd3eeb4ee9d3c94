/*
 * Turns TOML text into a table or an error detail, and supplies the wording for value types and
 * positions. A nesting estimate runs before the parser, and the parser's exceptions become error
 * values, so a syntax error comes back as a result.
 */
#include "manifest/toml_text.h"

#include "manifest/toml_depth.h"

namespace zandrel {

Result<toml::table, TomlError> parse_toml(std::string_view text) {
  // The estimate counts two levels per open bracket: in `a = [[[...` the 128th bracket brings it
  // to 258, so such a document is refused well before 256 real levels.
  if (const auto line = line_past_nesting_limit(text, MAX_TOML_NESTING)) {
    return TomlError{"tables and arrays nested deeper than " + std::to_string(MAX_TOML_NESTING) +
                     " levels at line " + std::to_string(*line)};
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return TomlError{std::string(error.description()) + toml_position_text(error.source())};
  }
}

// " at line L, column C", or nothing when the reader does not know where.
std::string toml_position_text(const toml::source_region& region) {
  if (!region.begin) return "";
  return " at line " + std::to_string(region.begin.line) + ", column " +
         std::to_string(region.begin.column);
}

std::string_view toml_type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "table";
    case toml::node_type::array:
      return "array";
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

}  // namespace zandrel
