/*
 * Builds the text of a first zandrel.toml and suggests comment rules for file types the built-in
 * table does not read. The manifest is plain string concatenation: a commented header, then fixed
 * blocks interleaved with lines made from the caller's settings, and at the end one placeholder
 * entry for each id already tagged. The blocks are fragments of TOML, so their order decides which
 * table a key lands in. Rules come from one sorted constant table, which serves both the per-file
 * suggestion and the commented `extensions` line; no state changes between calls.
 */
#include "manifest/starter.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/text.h"
#include "vocabulary/ids.h"
#include "zandrel/check.h"
#include "zandrel/vocabulary.h"

namespace zandrel {
namespace {

// The opening comment, its tag examples naming `example_id`.
std::string header(std::string_view example_id) {
  const std::string id(example_id);
  // The examples' notes stay in one column for ids of the default length.
  const auto padded = [](std::string tag) {
    // With the id REQ-EXAMPLE-001 the impl tag takes 14 + 15 + 1 = 30 characters and gets 8
    // spaces. A tag of 38 or more gets a single space; the size test also keeps the unsigned
    // subtraction from wrapping.
    constexpr size_t NOTE_COLUMN = 38;
    return tag + std::string(tag.size() < NOTE_COLUMN ? NOTE_COLUMN - tag.size() : 1, ' ');
  };
  return "# zandrel.toml: the requirements of this repository and where their evidence\n"
         "# is looked for. Written by `zandrel init`; edit it to fit the repository.\n"
         "#\n"
         "# Evidence is a tag in a comment next to the work that fulfils a requirement,\n"
         "# naming a stage and a requirement id:\n" +
         padded("#   // [impl->" + id + "]") + "(C, C++, Rust, JavaScript, TypeScript)\n" +
         padded("#   # [unit->" + id + "]") + "(Python, CMake, YAML, shell)\n" +
         padded("#   [doc->" + id + "]") + "(anywhere in Markdown)\n" +
         "# `zandrel check` reports every requirement with the stages it covers.\n\n";
}

// Ends inside the open `exclude` array: the pattern lines must follow directly, and the "]" that
// starts EXTENSIONS_OPENING closes it.
constexpr std::string_view SCAN_OPENING = R"([scan]
# Trees to scan, relative to the directory of this file.
roots = ["."]
# Paths that are never read: version control, build output, installed
# dependencies and vendored code. Patterns match whole repository-relative
# paths; "**" stands for any number of directories.
exclude = [
)";

constexpr std::string_view EXTENSIONS_OPENING =
    "]\n"
    "# More file types and the comment rule to read them with (c, hash, python,\n"
    "# markdown, tla):\n";

constexpr std::string_view EXTENSIONS_EXAMPLE =
    R"(# extensions = { java = "c", go = "c", Makefile = "hash" }
)";

constexpr std::string_view PREFIXES_OPENING =
    R"(# The prefixes a tag's id may start with (default "REQ-"):
)";

constexpr std::string_view PREFIXES_EXAMPLE =
    R"(# id_prefixes = ["REQ-"]
)";

// The `git_tracked_only` hint still belongs to [scan], so this block has to come after every other
// scan key and before anything else. A scan key appended after it would land in [stages.qc]. The
// FR type and qc stage declared here are the ones the example entries name.
constexpr std::string_view POLICY_AND_TYPES =
    R"(# Scan only the files git tracks, so untracked output never counts:
# git_tracked_only = true

[policy]
# The stages every requirement must cover unless it names its own. The
# built-in stages are doc, impl, unit and int.
required_stages = ["doc", "impl", "unit"]

[types]
# Kinds of requirement; a requirement names one with `type`.
FR = { description = "Functional requirement" }

# A stage of your own, for evidence the built-in stages do not cover. A
# requirement that lists it in required_stages needs a tag or a sign-off.
[stages.qc]
description = "Sign-off by a QC engineer"
)";

// Keys are in byte order, so capitals come before lower case. An entry marked true matches a whole
// file name, the others an extension. Extension keys must be lower case, because the lookup lowers
// the extension first. Keys are also written unquoted into the `extensions` line, so each must be
// a valid bare TOML key; one with a dot would be read as a nested key.
constexpr SuggestedRule SUGGESTED_RULES[] = {
    // key, rule, file_name
    {"BUILD", "hash", true},
    {"Containerfile", "hash", true},
    {"Dockerfile", "hash", true},
    {"GNUmakefile", "hash", true},
    {"Gemfile", "hash", true},
    {"Jenkinsfile", "c", true},
    {"Makefile", "hash", true},
    {"Rakefile", "hash", true},
    {"Vagrantfile", "hash", true},
    {"WORKSPACE", "hash", true},
    {"adoc", "markdown", false},
    {"asciidoc", "markdown", false},
    {"bazel", "hash", false},
    {"bzl", "hash", false},
    {"cfg", "hash", false},
    {"conf", "hash", false},
    {"cs", "c", false},
    {"css", "c", false},
    {"cu", "c", false},
    {"cuh", "c", false},
    {"dart", "c", false},
    {"dockerfile", "hash", false},
    {"ex", "hash", false},
    {"exs", "hash", false},
    {"fish", "hash", false},
    {"fs", "c", false},
    {"go", "c", false},
    {"gradle", "c", false},
    {"groovy", "c", false},
    {"htm", "markdown", false},
    {"html", "markdown", false},
    {"java", "c", false},
    {"jl", "hash", false},
    {"justfile", "hash", true},
    {"kt", "c", false},
    {"kts", "c", false},
    {"less", "c", false},
    {"makefile", "hash", true},
    {"mk", "hash", false},
    {"mm", "c", false},
    {"nix", "hash", false},
    {"php", "c", false},
    {"pl", "hash", false},
    {"pm", "hash", false},
    {"proto", "c", false},
    {"pyi", "python", false},
    {"pyw", "python", false},
    {"pyx", "python", false},
    {"r", "hash", false},
    {"rb", "hash", false},
    {"rst", "markdown", false},
    {"scala", "c", false},
    {"scss", "c", false},
    {"sol", "c", false},
    {"swift", "c", false},
    {"tcl", "hash", false},
    {"tex", "markdown", false},
    {"tf", "hash", false},
    {"toml", "hash", false},
    {"txt", "markdown", false},
    {"zig", "c", false},
    {"zsh", "hash", false},
};

// The strict comparison rejects duplicate keys as well as misplaced ones, and the build fails on
// either.
constexpr bool suggested_rules_sorted() {
  for (size_t i = 1; i < std::size(SUGGESTED_RULES); ++i) {
    if (!(SUGGESTED_RULES[i - 1].key < SUGGESTED_RULES[i].key)) return false;
  }
  return true;
}
static_assert(suggested_rules_sorted(), "SUGGESTED_RULES is searched: keep it in byte order");

// The entry of SUGGESTED_RULES whose key is exactly `key`.
std::optional<SuggestedRule> find_rule(std::string_view key) {
  const auto it = std::lower_bound(
      std::begin(SUGGESTED_RULES), std::end(SUGGESTED_RULES), key,
      [](const SuggestedRule& rule, std::string_view wanted) { return rule.key < wanted; });
  // The binary search gives the first key not less than the wanted one, which may be a different
  // key: "gob" lands on "gradle" and so yields nothing.
  if (it == std::end(SUGGESTED_RULES) || it->key != key) return std::nullopt;
  return *it;
}

std::string join_with(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The comment lines on the file types the tree holds that the built-in table
// does not read, and the commented `extensions` line that would read them.
std::string unread_types_lines(std::span<const TypeCount> types) {
  std::string text = "# Files found here that the built-in table does not read, by type:\n";
  std::vector<std::string> entries;
  for (const TypeCount& type : types) {
    const std::optional<SuggestedRule> rule = find_rule(type.key);
    // Every key passed in must come from the table, since the rule is dereferenced below. A count
    // of 12 for "java" gives the line "java: 12 file(s)" and the entry java = "c".
    ZANDREL_CHECK(rule.has_value(), "an unread file type without a suggested rule");
    text += "#   " + std::string(type.key) + ": " + std::to_string(type.files) + " file(s)\n";
    entries.push_back(std::string(rule->key) + " = \"" + std::string(rule->rule) + "\"");
  }
  text += "# Uncomment this line to read them (check that each rule fits):\n";
  // All entries share one line, so removing a single comment mark turns on the whole inline table.
  text += "# extensions = { " + join_with(entries, ", ") + " }\n";
  return text;
}

// The example requirement and sign-off; every line after the first is
// commented out when `active` is false.
std::string example(bool active, std::string_view example_id) {
  // Only the requirement entry itself switches on and off; its `required_stages` line and the
  // sign-off stay commented in both cases.
  const std::string mark = active ? "" : "# ";
  const std::string id(example_id);
  std::string text =
      "\n# One table per requirement: an id, a title of 3 to 25 words, and optionally a\n"
      "# type, a priority (must, should or could) and its own required stages.\n";
  text += mark + "[[requirements]]\n";
  text += mark + "id = \"" + id + "\"\n";
  text += mark + "title = \"Users sign in with their email address\"\n";
  text += mark + "type = \"FR\"\n";
  text += mark + "priority = \"must\"\n";
  text += "# required_stages = [\"doc\", \"impl\", \"unit\", \"qc\"]\n";
  text +=
      "\n# Evidence kept outside the repository, such as a QC report:\n"
      "# [[signoffs]]\n"
      "# requirement = \"" +
      id +
      "\"\n"
      "# stage = \"qc\"\n"
      "# url = \"https://qa.example.com/reports/123\"\n";
  return text;
}

// True when `id` can stand in a TOML basic string as it is: letters, digits,
// "-", "_" and "." only, as every requirement id a tag can name.
bool is_plain_id(std::string_view id) {
  // An empty id is refused too. Quotes and backslashes fall outside the accepted set, so an id
  // that passes cannot end the string early or start an escape.
  if (id.empty()) return false;
  for (const char c : id) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

// The id goes in unescaped, so a caller that puts the title in a TOML string must check the id
// first, as starter_manifest does.
std::string starter_title(std::string_view id) {
  return "TODO: say what " + std::string(id) + " requires";
}

std::span<const SuggestedRule> suggested_rules() { return SUGGESTED_RULES; }

// Tries the exact, case-sensitive file name first, then the lowered text after the last dot:
// "Makefile" matches whole, "Main.JAVA" matches through "java". Names the built-in table already
// reads get no suggestion.
std::optional<SuggestedRule> suggested_rule_for(std::string_view name) {
  if (lang_for(name)) return std::nullopt;
  if (std::optional<SuggestedRule> exact = find_rule(name); exact && exact->file_name) {
    return exact;
  }
  const size_t dot = name.rfind('.');
  // No extension is taken from a name without a dot, one whose only dot comes first, such as
  // ".zsh", or one that ends in a dot.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::optional<SuggestedRule> by_extension = find_rule(ascii_lower(name.substr(dot + 1)));
  // A whole-name key does not count as an extension, so "old.makefile" gets no rule.
  if (by_extension && by_extension->file_name) return std::nullopt;
  return by_extension;
}

// Only the first prefix is used: "SYS-" gives "SYS-EXAMPLE-001".
std::string starter_example_id(std::span<const std::string> id_prefixes) {
  if (id_prefixes.empty()) return std::string(STARTER_EXAMPLE_ID);
  return id_prefixes.front() + "EXAMPLE-001";
}

std::string starter_manifest(std::span<const std::string> tagged_ids) {
  return starter_manifest(StarterSettings{.tagged_ids = tagged_ids});
}

std::string starter_manifest(const StarterSettings& settings) {
  const std::span<const std::string> tagged_ids = settings.tagged_ids;
  const std::string example_id = starter_example_id(settings.id_prefixes);
  std::string text = header(example_id);
  text += SCAN_OPENING;
  for (const std::string_view pattern : STARTER_EXCLUDES) {
    // Patterns are written without escaping, so they must hold no quote or backslash. The comma
    // after the last one is valid in a TOML array.
    text += "  \"" + std::string(pattern) + "\",\n";
  }
  text += EXTENSIONS_OPENING;
  text += settings.unread_types.empty() ? std::string(EXTENSIONS_EXAMPLE)
                                        : unread_types_lines(settings.unread_types);
  text += PREFIXES_OPENING;
  if (settings.id_prefixes.empty()) {
    text += PREFIXES_EXAMPLE;
  } else {
    std::vector<std::string> quoted;
    for (const std::string& prefix : settings.id_prefixes) {
      // The check stands in for escaping, as the prefix goes between quotes unchanged.
      ZANDREL_CHECK(is_valid_id_prefix(prefix), "a starter id prefix that is not valid");
      quoted.push_back("\"" + prefix + "\"");
    }
    text += "id_prefixes = [" + join_with(quoted, ", ") + "]\n";
  }
  text += POLICY_AND_TYPES;
  // The example requirement is live only when there are no tagged ids; otherwise the entries below
  // are the manifest's requirements and the example stays as a comment.
  text += example(tagged_ids.empty(), example_id);
  if (tagged_ids.empty()) return text;
  text +=
      "\n# The requirement ids that tags in this repository already use. Write each\n"
      "# one's title; until then `zandrel lint` reports the placeholder.\n";
  // Ids keep the order given and repeats are not merged, so each element of the span becomes its
  // own table.
  for (const std::string& id : tagged_ids) {
    ZANDREL_CHECK(is_plain_id(id), "a starter requirement id that TOML would need escaped");
    text += "\n[[requirements]]\n";
    text += "id = \"" + id + "\"\n";
    text += "title = \"" + starter_title(id) + "\"\n";
  }
  return text;
}

}  // namespace zandrel
