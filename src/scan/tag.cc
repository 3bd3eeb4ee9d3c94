#include "scan/tag.h"

#include <cstring>

#include "common/text.h"
#include "manifest/manifest.h"

namespace zandrel {
namespace {

constexpr std::string_view ARROW = "->";

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_stage_start(char c) { return c >= 'a' && c <= 'z'; }

bool is_stage_char(char c) {
  return is_stage_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The word grammar shared with custom stage names: [a-z][a-z0-9_-]*.
bool is_stage_word(std::string_view word) {
  if (word.empty() || !is_stage_start(word[0])) return false;
  for (char c : word.substr(1)) {
    if (!is_stage_char(c)) return false;
  }
  return true;
}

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

std::span<const std::string> default_id_prefixes() {
  static const std::string prefix(DEFAULT_ID_PREFIX);
  return {&prefix, 1};
}

StageSet builtin_stage_set() {
  StageSet stages;
  for (std::string_view stage : BUILTIN_STAGES) stages.emplace(stage);
  return stages;
}

std::vector<std::string_view> find_tag_tokens(std::string_view region) {
  std::vector<std::string_view> tokens;
  const char* const data = region.data();
  const size_t size = region.size();
  size_t i = 0;
  while (i < size) {
    const void* open = std::memchr(data + i, '[', size - i);
    if (open == nullptr) break;
    const size_t start = static_cast<const char*>(open) - data;
    size_t j = start + 1;
    while (j < size && data[j] != ']' && data[j] != '[') ++j;
    if (j == size) break;  // unclosed: no later "[" can close either
    if (data[j] == '[') {
      // Only the innermost pair counts: retry from the inner "[".
      i = j;
      continue;
    }
    const std::string_view token = region.substr(start + 1, j - start - 1);
    if (is_tag_shaped(token)) tokens.push_back(token);
    i = j + 1;
  }
  return tokens;
}

bool is_tag_shaped(std::string_view token) {
  const size_t arrow = token.find(ARROW);
  if (arrow == std::string_view::npos) return false;
  return is_stage_word(trim_white_space(token.substr(0, arrow)));
}

TagClass classify_tag(std::string_view token, const StageSet& stages,
                      std::span<const std::string> id_prefixes) {
  if (contains_white_space(token)) return InvalidTag{};
  const size_t arrow = token.find(ARROW);
  if (arrow == std::string_view::npos) return InvalidTag{};
  const std::string_view stage = token.substr(0, arrow);
  const std::string_view id = token.substr(arrow + ARROW.size());
  if (id.find(ARROW) != std::string_view::npos) return InvalidTag{};
  if (stages.find(stage) == stages.end()) return InvalidTag{};
  if (!is_valid_req_id(id, id_prefixes)) return InvalidTag{};
  return ValidTag{std::string(stage), std::string(id)};
}

}  // namespace zandrel
