// The ids and titles of a manifest text that is not the one being loaded (the
// manifest at another revision), read by the manifest's own reader under the
// same rules, with every other key left unread; and the shape errors that
// reader finds, as values its callers phrase in their own messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/result.h"

namespace zandrel {

// A value of the wrong type, or a missing key, where the reader found it.
struct ShapeError {
  enum class Kind {
    WrongType,   // the value at `where` is a `found`, not a `expected`
    MissingKey,  // the table at `where` has no key `expected`
  };
  Kind kind = Kind::WrongType;
  std::string where;     // "requirements", "requirements[2]", "requirements[2].id", "scan.roots"
  std::string expected;  // WrongType: "table", "array", "string" or "boolean"; MissingKey: the key
  std::string found;     // WrongType: the type found, as toml_type_name names it
  std::string position;  // " at line L, column C", or nothing when the reader does not know
};

// Why a manifest text could not be read: exactly one of the two is set.
struct ManifestTextError {
  std::string syntax;               // the TOML reader's description, when the text is not TOML
  std::optional<ShapeError> shape;  // when it is TOML of another shape
};

// One `[[requirements]]` entry: its id, title and text as written.
struct RawIdTitle {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> text = {};
};

// The entries of `[[requirements]]` in `text`, in file order, each read as
// parse_raw_manifest reads its id and title; no other key is read or
// checked (but the entry's `text`). An absent `requirements` gives no
// entries. Fails when `text` is not TOML (as parse_toml fails) or when
// `requirements` is not an array of tables, or an entry has no string `id`
// or a `title` or `text` that is no string: the first such shape error.
Result<std::vector<RawIdTitle>, ManifestTextError> parse_requirement_titles(std::string_view text);

}  // namespace zandrel
