// The starter manifest that `zandrel init` writes: a commented zandrel.toml
// that loads as it stands and shows each section a repository may need.
#pragma once

#include <array>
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
