// The id grammar inside the library: what a manifest may give as an id
// prefix. The grammar of the ids themselves is public (zandrel/vocabulary.h).
#pragma once

#include <string_view>

namespace zandrel {

// [A-Za-z][A-Za-z0-9_.-]*: letters, digits and the characters that join the
// parts of an id, and nothing a tag's brackets, arrow or blanks could break.
bool is_valid_id_prefix(std::string_view prefix);

}  // namespace zandrel
