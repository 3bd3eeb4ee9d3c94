/*
 * Finds bracketed tags in a region of text and judges each one. The search is looser than the
 * verdict: find_tag_tokens keeps a bracket pair when the text before its first arrow, once
 * trimmed, is a stage name, while classify_tag refuses white space anywhere, a second arrow, a
 * stage outside the given set or a bad id. So "[ impl->X]" can be found as a token and still
 * classify as InvalidTag.
 */
#include "zandrel/tag.h"

#include <cstring>

#include "common/text.h"
#include "vocabulary/stages.h"

namespace zandrel {
namespace {

constexpr std::string_view ARROW = "->";

}  // namespace

// The tokens are views into `region`, brackets left off, so its text must outlive them.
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
  return is_stage_name(trim_white_space(token.substr(0, arrow)));
}

// [impl->ZR-TAG-001]
TagClass classify_tag(std::string_view token, const StageSet& stages,
                      std::span<const std::string> id_prefixes) {
  if (contains_white_space(token)) return InvalidTag{};
  const size_t arrow = token.find(ARROW);
  if (arrow == std::string_view::npos) return InvalidTag{};
  const std::string_view stage = token.substr(0, arrow);
  const std::string_view id = token.substr(arrow + ARROW.size());
  // `arrow` is the first one, so "impl->A->B" leaves "A->B" as the id and fails here.
  if (id.find(ARROW) != std::string_view::npos) return InvalidTag{};
  if (stages.find(stage) == stages.end()) return InvalidTag{};
  if (!is_valid_req_id(id, id_prefixes)) return InvalidTag{};
  return ValidTag{std::string(stage), std::string(id)};
}

}  // namespace zandrel
