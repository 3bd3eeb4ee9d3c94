// The requirements manifest: the records read from "zandrel.toml", the stage
// vocabulary, and `load`, which reads, parses and validates the file.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zandrel {

// How much a requirement (or a finding) matters. Declared in ascending order,
// so Must > Should > Could.
enum class Priority { Could, Should, Must };

// "must", "should" or "could" to its value; any other text (including "Must")
// to nothing.
std::optional<Priority> parse_priority(std::string_view text);

// The text form of a priority: "must", "should" or "could".
std::string_view label(Priority priority);

// The built-in evidence stages, in their fixed order.
inline constexpr std::array<std::string_view, 4> BUILTIN_STAGES = {"doc", "impl", "unit", "int"};

// The stages a requirement must cover when neither it nor the policy says.
inline constexpr std::array<std::string_view, 3> DEFAULT_REQUIRED_STAGES = {"doc", "impl", "unit"};

// The name of the manifest file in the repository root.
inline constexpr std::string_view MANIFEST_FILE_NAME = "zandrel.toml";

struct Requirement {
  std::string id;                            // as written, unique in the manifest
  std::optional<std::string> title;          // absent when the file gives none
  std::optional<std::string> req_type;       // the TOML key `type`
  std::vector<std::string> required_stages;  // own list, or a copy of the default
  Priority priority = Priority::Must;
};

struct RequirementType {
  std::string name;
  std::optional<std::string> description;
};

struct CustomStage {
  std::string name;
  std::optional<std::string> description;
};

// Evidence held outside the repository, pointed at by URL.
struct Signoff {
  std::string requirement;
  std::string stage;
  std::string url;  // exactly as written, surrounding blanks included
};

// A validated manifest. Read-only once loaded.
struct Manifest {
  std::vector<std::filesystem::path> roots;  // as written; "." when the file has no `roots`
  std::vector<std::string> exclude;          // glob patterns, as written
  std::vector<Requirement> requirements;     // file order
  std::vector<RequirementType> types;        // ascending byte order of name
  std::vector<CustomStage> custom_stages;    // ascending byte order of name
  std::vector<Signoff> signoffs;             // file order
  // What is allowed but likely not meant (an exclude pattern that names a
  // directory and so excludes no file), one complete message each, without
  // a prefix; in file order. The library only reports them.
  std::vector<std::string> warnings;
};

// The one error of the manifest: a complete message beginning
// "manifest_error: ".
struct ManifestError {
  std::string message;
};

// Reads "zandrel.toml" directly inside `repo_root`, parses it, applies the
// defaults and validates it. Returns the manifest with its warnings, or a
// ManifestError for the first fault met (unreadable file, TOML error,
// unresolvable root, or the first validation rule broken). The file must be
// a regular file of at most MAX_INPUT_BYTES (common/read_file.h); a FIFO is
// refused without waiting on it. Only reads; creates and writes nothing.
Result<Manifest, ManifestError> load(const std::filesystem::path& repo_root);

// The steps of `load` after reading: parses `text` as the content of
// "zandrel.toml", applies the defaults and validates it, resolving
// `repo_root` and the scan roots on the file system. Returns the manifest or
// the ManifestError of the first fault (never the read error). Exposed so
// that the parser can be exercised without writing a file; `load` is the
// entry point.
Result<Manifest, ManifestError> load_text(std::string_view text,
                                          const std::filesystem::path& repo_root);

// The manifest's full stage list: the built-in stages in their order, then
// the custom stage names in ascending byte order.
std::vector<std::string> all_stages(const Manifest& manifest);

// [a-z][a-z0-9_-]*
bool is_valid_custom_stage_name(std::string_view name);

// [A-Z][A-Z0-9_-]*
bool is_valid_type_name(std::string_view name);

}  // namespace zandrel
