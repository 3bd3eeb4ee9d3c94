// The manifest file as written: its TOML read onto plain records, before
// defaults and validation. Internal to the manifest module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/manifest.h"
#include "zandrel/result.h"

namespace zandrel {

struct RawRequirement {
  std::string id;
  size_t id_line = 0;  // of the id; 0 when the reader does not know
  std::optional<std::string> title;
  std::optional<std::string> text;
  std::optional<std::string> type;
  std::optional<std::vector<std::string>> required_stages;
  std::optional<std::string> priority;
  uint64_t line = 0;  // 1-based line where the entry's table starts; 0 when unknown
};

// An entry under `types` or `stages`: its key and its optional description.
struct RawDefinition {
  std::string name;
  std::optional<std::string> description;
};

struct RawSignoff {
  std::string requirement;
  std::string stage;
  std::string url;
  uint64_t line = 0;  // 1-based line where the entry's table starts; 0 when unknown
};

// An entry of `[[waivers]]`, each text as written; the date as TOML gives it.
struct RawWaiver {
  std::string requirement;
  std::optional<std::string> stage;
  std::optional<std::vector<std::string>> stages;
  std::string category;
  std::string reason;
  std::string approved_by;
  std::optional<std::string> url;
  std::optional<CalendarDate> expires;
  uint64_t line = 0;  // 1-based line where the entry's table starts; 0 when unknown
};

// An entry of scan.extensions: its key, the rule name as written, its line.
struct RawExtension {
  std::string key;
  std::string rule;
  size_t line = 0;
};

// A warning found while reading: its message and the line it points at (0
// for none).
struct RawWarning {
  size_t line = 0;
  std::string message;
};

struct RawManifest {
  std::optional<std::vector<std::string>> roots;                   // scan.roots
  std::optional<std::vector<std::string>> exclude;                 // scan.exclude
  std::vector<RawExtension> extensions;                            // scan.extensions, by key
  std::optional<std::vector<std::string>> id_prefixes;             // scan.id_prefixes
  bool git_tracked_only = false;                                   // scan.git_tracked_only
  std::optional<std::string> invalid_utf8;                         // scan.invalid_utf8
  std::optional<std::string> tag_errors;                           // scan.tag_errors
  std::optional<std::string> markdown_code;                        // scan.markdown_code
  std::optional<std::vector<std::string>> policy_required_stages;  // policy.required_stages
  std::optional<std::string> policy_suspect;                       // policy.suspect
  std::optional<std::vector<std::string>> test_results;            // tests.results
  std::optional<std::vector<std::string>> tested_stages;           // tests.stages
  std::vector<RawRequirement> requirements;                        // file order
  std::vector<RawDefinition> types;                                // ascending byte order of name
  std::vector<RawDefinition> stages;                               // ascending byte order of name
  std::vector<RawSignoff> signoffs;                                // file order
  std::vector<RawWaiver> waivers;                                  // file order
  std::vector<RawWarning> unknown_keys;  // one per key the format does not name, by line
};

// Parses `text` as TOML onto the raw records. Keys the format does not name
// are otherwise ignored, each noted in `unknown_keys` with the nearest key the
// format names where one is close. Fails with the "cannot parse zandrel.toml" error for a syntax
// error, a value of the wrong type, a missing required key, or nesting deeper
// than MAX_TOML_NESTING (manifest/toml_text.h); its detail names the cause
// and, when known, the line and column.
Result<RawManifest, ManifestError> parse_raw_manifest(std::string_view text);

}  // namespace zandrel
