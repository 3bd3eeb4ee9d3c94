// The starter manifest that `zandrel init` writes: a commented zandrel.toml
// that loads as it stands and shows each section a repository may need.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zandrel {

// The paths the starter manifest excludes from the scan: version control,
// build output, installed dependencies and vendored code.
inline constexpr std::array<std::string_view, 13> STARTER_EXCLUDES = {
    "**/.git/**",  "**/node_modules/**", "**/__pycache__/**", "**/.venv/**",
    "build/**",    "build-*/**",         "cmake-build-*/**",  "out/**",
    "dist/**",     "target/**",          "vendor/**",         "third_party/**",
    "external/**",
};

// The custom stage the starter manifest declares as an example.
inline constexpr std::string_view STARTER_STAGE = "qc";

// The id of the starter manifest's example requirement.
inline constexpr std::string_view STARTER_EXAMPLE_ID = "REQ-EXAMPLE-001";

// A file type the built-in file table does not read, and the comment rule
// that suits it: a file extension in lower case ("java") or an exact file
// name ("Makefile"), as `[scan] extensions` takes them.
struct SuggestedRule {
  std::string_view key;
  std::string_view rule;   // a name of COMMENT_RULE_NAMES
  bool file_name = false;  // `key` is a whole file name, not an extension
};

// Every type the starter can suggest a rule for, ascending by key. None of
// them is read by the built-in table.
std::span<const SuggestedRule> suggested_rules();

// The entry of `suggested_rules()` that covers the file named `name` (its
// final path component): the name itself when the table holds it as a file
// name, else its extension, lower-cased, when the table holds it as an
// extension. Nothing when the built-in table reads the file or the table has
// no rule for it.
std::optional<SuggestedRule> suggested_rule_for(std::string_view name);

// A file type found in a tree, with the number of its files.
struct TypeCount {
  std::string_view key;  // a key of suggested_rules()
  uint64_t files = 0;
};

// What a starter manifest is made from besides its fixed text.
struct StarterSettings {
  // The ids tags already use: the caller sorts them and removes duplicates.
  std::span<const std::string> tagged_ids = {};
  // `[scan] id_prefixes`; empty: the default, left as a comment.
  std::span<const std::string> id_prefixes = {};
  // Types of files in the tree that the built-in table does not read, in the
  // order to list them; each gets a rule in a commented `extensions` line.
  std::span<const TypeCount> unread_types = {};
};

// The id of the example requirement under `id_prefixes` (the first one;
// STARTER_EXAMPLE_ID when there is none).
std::string starter_example_id(std::span<const std::string> id_prefixes);

// The text of a starter zandrel.toml made from `settings`, as below; with id
// prefixes it sets `[scan] id_prefixes` and gives the example an id of the
// first; with unread types it lists them, with their counts, in comments and
// a commented `extensions` line that reads them. Every id and prefix must be
// valid; the result always loads without error or warning, and still does
// with the `extensions` line uncommented.
std::string starter_manifest(const StarterSettings& settings);

// The text of a starter zandrel.toml. With no `tagged_ids` it declares one
// example requirement. Otherwise it declares one requirement for each of
// `tagged_ids`, in the order given (the caller sorts them and removes
// duplicates), each with a placeholder title that lint reports until it is
// written, and keeps the example as a comment. Every id must be a valid
// requirement id; the result always loads without error or warning.
std::string starter_manifest(std::span<const std::string> tagged_ids = {});

// The placeholder title the starter gives the tagged requirement `id`.
std::string starter_title(std::string_view id);

}  // namespace zandrel
