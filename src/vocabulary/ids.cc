// The requirement id grammar: a prefix, then segments of [A-Z0-9]+ joined by
// single hyphens.
#include "vocabulary/ids.h"

#include <algorithm>

#include "zandrel/vocabulary.h"

namespace zandrel {
namespace {

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Segments of [A-Z0-9]+ joined by single hyphens: what follows the prefix.
bool is_id_rest(std::string_view rest) {
  // No hyphen at either end and never two in a row.
  if (rest.empty()) return false;
  bool segment_empty = true;
  for (char c : rest) {
    if (c == '-') {
      if (segment_empty) return false;
      segment_empty = true;
    } else if (is_upper_or_digit(c)) {
      segment_empty = false;
    } else {
      return false;
    }
  }
  return !segment_empty;
}

}  // namespace

bool is_valid_req_id(std::string_view id) { return is_valid_req_id(id, default_id_prefixes()); }

bool is_valid_req_id(std::string_view id, std::span<const std::string> prefixes) {
  for (const std::string& prefix : prefixes) {
    if (id.starts_with(prefix) && is_id_rest(id.substr(prefix.size()))) return true;
  }
  return false;
}

bool is_valid_id_prefix(std::string_view prefix) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (prefix.empty() || !is_letter(prefix[0])) return false;
  return std::all_of(prefix.begin(), prefix.end(), [&](char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

std::span<const std::string> default_id_prefixes() {
  static const std::string prefix(DEFAULT_ID_PREFIX);
  return {&prefix, 1};
}

}  // namespace zandrel
