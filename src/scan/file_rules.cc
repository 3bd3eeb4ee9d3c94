#include "zandrel/file_rules.h"

#include "common/text.h"

namespace zandrel {
FileRules::FileRules(std::span<const ExtensionRule> extra) {
  for (const ExtensionRule& entry : extra) {
    names_.emplace(entry.key, lang_of_rule(entry.rule));
    extensions_.emplace(ascii_lower(entry.key), lang_of_rule(entry.rule));
  }
}

std::optional<Lang> FileRules::lang_for_name(std::string_view name) const {
  if (const std::optional<Lang> builtin = lang_for(name)) return builtin;
  if (names_.empty()) return std::nullopt;
  if (const auto it = names_.find(name); it != names_.end()) return it->second;
  const size_t dot = name.rfind('.');
  // As in the built-in table, a name whose only dot is its first character
  // has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (const auto it = extensions_.find(ascii_lower(name.substr(dot + 1)));
      it != extensions_.end()) {
    return it->second;
  }
  return std::nullopt;
}

}  // namespace zandrel
