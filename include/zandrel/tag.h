// The evidence tag grammar ("[stage->REQ-ID]") and the records a scan
// produces: hits, malformed tags and read failures. The id grammar, the
// stage set and its hash come from zandrel/vocabulary.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/vocabulary.h"

namespace zandrel {

// The tag-shaped tokens of one comment region, left to right, without their
// brackets. Only the innermost bracket pair counts; an unclosed "[" yields
// nothing. The views point into `region`.
ZANDREL_EXPORT std::vector<std::string_view> find_tag_tokens(std::string_view region);

// True when the token holds "->" and the white-space-trimmed text before the
// first "->" is a word of the form [a-z][a-z0-9_-]*.
ZANDREL_EXPORT bool is_tag_shaped(std::string_view token);

// A token that is a well-formed tag with a known stage and a valid id.
struct ValidTag {
  std::string stage;
  std::string id;
  friend bool operator==(const ValidTag&, const ValidTag&) = default;
};

// A token that looks like a tag but breaks the grammar.
struct InvalidTag {
  friend bool operator==(const InvalidTag&, const InvalidTag&) = default;
};

using TagClass = std::variant<ValidTag, InvalidTag>;

// Classifies one token against the stage set, its id against the grammar
// with `id_prefixes`.
ZANDREL_EXPORT TagClass
classify_tag(std::string_view token, const StageSet& stages,
             std::span<const std::string> id_prefixes = default_id_prefixes());

// One valid tag found in a file.
struct TagHit {
  std::string stage;
  std::string id;
  std::string path;   // repository-relative, "/"-separated
  uint64_t line = 0;  // 1-based
  friend bool operator==(const TagHit&, const TagHit&) = default;
};

// A line holding at least one tag-shaped token that failed classification.
struct TagParseError {
  std::string path;
  uint64_t line = 0;  // line of the first failing token
  friend bool operator==(const TagParseError&, const TagParseError&) = default;
};

// A file or directory the scan failed to walk or read.
struct ScanError {
  std::string path;
  std::string message;
  friend bool operator==(const ScanError&, const ScanError&) = default;
};

// Everything one scan produced, each list in discovery order.
struct ScanResult {
  std::vector<TagHit> hits;
  std::vector<TagParseError> parse_errors;
  std::vector<ScanError> scan_errors;
  // The symbolic links the scan met and did not follow, by repository-
  // relative path; no report shows them, the caller may say so.
  std::vector<std::string> unfollowed_links = {};
};

}  // namespace zandrel
