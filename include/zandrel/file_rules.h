// Which files the scan reads, and with which comment rule: the built-in table
// of `lang_for` first, then the file names and extensions a manifest adds in
// `[scan] extensions`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zandrel/export.h"
#include "zandrel/manifest.h"
#include "zandrel/regions.h"
#include "zandrel/tag.h"

namespace zandrel {

class ZANDREL_EXPORT FileRules {
 public:
  // The built-in table alone.
  FileRules() = default;

  // The built-in table, then `extra`: each key names the files called
  // exactly that (case-sensitive) and the files whose extension it is
  // (after ASCII lower-casing, as in the built-in table; of two keys equal
  // but for case, the first gives the extension's rule).
  explicit FileRules(std::span<const ExtensionRule> extra);

  // The language of the file whose final path component is `name`; nothing
  // when neither table knows it. The built-in table wins; of the extra
  // entries an exact name wins over an extension.
  std::optional<Lang> lang_for_name(std::string_view name) const;

 private:
  std::unordered_map<std::string, Lang, StringHash, std::equal_to<>> names_;
  std::unordered_map<std::string, Lang, StringHash, std::equal_to<>> extensions_;
};

}  // namespace zandrel
