// The SARIF rules: what a code-scanning service shows for each finding
// code, and which rules a log lists.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace zandrel {

// What a code-scanning service shows for one finding code.
struct Rule {
  std::string_view code;
  std::string_view name;
  std::string_view short_description;
  std::string_view full_description;
  std::string_view help_text;
  std::string_view help_markdown;
};

// Which rules a log lists.
struct RuleSet {
  bool with_tests = false;
  bool with_waivers = false;
  bool with_lock = false;
};

// Every rule, one per finding code, in byte order of the codes (the finding
// order).
std::span<const Rule> sarif_rules();

// Whether a log of `set` lists `rule`: the rules of test results, waivers
// and the lock file only in logs that have them, so that every other log
// stays as it was.
bool rule_listed(const Rule& rule, RuleSet set);

// The position of `code`'s rule among the rules `rules` lists, or nothing
// when no listed rule has it.
std::optional<size_t> find_rule(std::string_view code, RuleSet rules);

// As find_rule, for a code that must have a listed rule (a broken invariant
// if not).
size_t rule_index(std::string_view code, RuleSet rules);

}  // namespace zandrel
