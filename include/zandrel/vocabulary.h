// The words the manifest and the scanner share: the requirement id grammar
// and its prefixes, the evidence stages (built-in and custom) and the set a
// manifest makes of them, and the source languages with the comment rules
// that read them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "zandrel/export.h"

namespace zandrel {

// ---- Requirement ids ----

// The prefix a requirement id takes when the manifest names none.
inline constexpr std::string_view DEFAULT_ID_PREFIX = "REQ-";

// "REQ-" followed by one or more segments of [A-Z0-9]+ joined by single "-".
ZANDREL_EXPORT bool is_valid_req_id(std::string_view id);

// One of `prefixes` followed by one or more segments of [A-Z0-9]+ joined by
// single "-". With the one prefix "REQ-" this is the grammar above; with no
// prefix at all no id is valid.
ZANDREL_EXPORT bool is_valid_req_id(std::string_view id, std::span<const std::string> prefixes);

// The prefixes ids take when the manifest names none: {"REQ-"}.
ZANDREL_EXPORT std::span<const std::string> default_id_prefixes();

// ---- Stages ----

// The built-in evidence stages, in their fixed order.
inline constexpr std::array<std::string_view, 4> BUILTIN_STAGES = {"doc", "impl", "unit", "int"};

// The stages a requirement must cover when neither it nor the policy says.
inline constexpr std::array<std::string_view, 3> DEFAULT_REQUIRED_STAGES = {"doc", "impl", "unit"};

// The stages whose evidence test results verify when the manifest names no
// others (`[tests] stages`).
inline constexpr std::array<std::string_view, 2> DEFAULT_TESTED_STAGES = {"unit", "int"};

// A stage a manifest declares beside the built-in ones.
struct CustomStage {
  std::string name;
  std::optional<std::string> description;
};

// Hash that lets a set of strings be searched with a string_view.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Stage names with exact, case-sensitive membership.
using StageSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// The stages a tag or a requirement of a manifest may name: the built-in
// stages and the names of `custom_stages`. Never fails; names are taken as
// given, duplicates once.
ZANDREL_EXPORT StageSet stage_set(std::span<const CustomStage> custom_stages);

// A new set holding "doc", "impl", "unit", "int": stage_set({}).
ZANDREL_EXPORT StageSet builtin_stage_set();

// The grammar of a stage name, [a-z][a-z0-9_-]*: what a custom stage is
// called and what a tag's stage looks like. The built-in names fit it.
ZANDREL_EXPORT bool is_valid_custom_stage_name(std::string_view name);

// ---- Languages and comment rules ----

enum class Lang { Rust, Cpp, JsTs, Python, Markdown, Cmake, Yaml, Shell, Tla };

// "Rust", "Cpp", ... : the identifier's own text.
ZANDREL_EXPORT std::string_view lang_name(Lang lang);

// The language of a file by its name: "CMakeLists.txt" exactly, otherwise its
// extension after ASCII lower-casing. Nothing for unknown or missing
// extensions.
ZANDREL_EXPORT std::optional<Lang> lang_for(std::string_view path);

// The comment rules a file can be read with, as `[scan] extensions` names
// them: "c" (// and /* */ comments, double-quoted strings skipped), "hash"
// (from "#" to the end of the line), "python" ("#" comments and
// triple-quoted strings), "markdown" (the whole line) and "tla" (from "\*"
// to the end of the line).
enum class CommentRule { C, Hash, Python, Markdown, Tla };

// The names of the comment rules, in the order of CommentRule.
inline constexpr std::array<std::string_view, 5> COMMENT_RULE_NAMES = {"c", "hash", "python",
                                                                       "markdown", "tla"};

// The comment rule named `name` ("c", "hash", ...); nothing for any other
// text.
ZANDREL_EXPORT std::optional<CommentRule> parse_comment_rule(std::string_view name);

// The language whose comment regions a rule reads: "c" reads as Cpp, "hash"
// as Shell, "python" as Python, "markdown" as Markdown and "tla" as Tla.
ZANDREL_EXPORT Lang lang_of_rule(CommentRule rule);

}  // namespace zandrel
