/*
 * Turns the text of the manifest into a raw record of strings, optional values and line numbers,
 * checking TOML syntax and the type of each key it reads but not what the values mean.
 * parse_raw_manifest parses the document, lets read_manifest copy it section by section, then lets
 * find_unknown_keys walk the same document again for keys the format does not name. That order
 * matters, because the second walk dereferences tables and arrays whose shape the first has
 * established. Small readers return a ShapeError at the first fault, and callers pass it up
 * unchanged until it is turned into the public error type. parse_requirement_titles is a second,
 * narrower entry that reads just the requirements array.
 */
#include "manifest/raw.h"

#include <toml++/toml.h>

#include <algorithm>
#include <span>
#include <utility>

#include "common/nearest.h"
#include "manifest/requirement_titles.h"
#include "manifest/toml_text.h"

namespace zandrel {
namespace {

// Adds the full "manifest_error: " prefix here because load_text hands this error to its caller
// unchanged.
ManifestError parse_error(std::string_view detail) {
  return ManifestError{"manifest_error: cannot parse zandrel.toml (" + std::string(detail) + ")"};
}

// The detail of the parse error for a shape error, without its framing.
std::string shape_detail(const ShapeError& error) {
  // A wrong type in the second root reads "scan.roots[1]: expected string, found ..." followed by
  // the position. The position text is appended as it stands, so any separator before it has to be
  // part of that text.
  switch (error.kind) {
    case ShapeError::Kind::WrongType:
      return error.where + ": expected " + error.expected + ", found " + error.found +
             error.position;
    case ShapeError::Kind::MissingKey:
      return error.where + ": missing required key '" + error.expected + "'" + error.position;
  }
  // Neither case matched, so there is no detail to give; the return keeps the function well
  // defined after the switch.
  return {};
}

// The position is that of the offending value, not of the table around it, so a bad list element
// is located by itself.
ShapeError wrong_type(const std::string& where, std::string_view expected, const toml::node& node) {
  return ShapeError{ShapeError::Kind::WrongType, where, std::string(expected),
                    std::string(toml_type_name(node.type())), toml_position_text(node.source())};
}

// An absent key has no node and so no position of its own; the enclosing table's position stands
// in. The key name travels in `expected` and `found` stays empty, which is how shape_detail reads
// this kind.
ShapeError missing_key(const std::string& where, std::string_view key, const toml::table& table) {
  return ShapeError{ShapeError::Kind::MissingKey,
                    where,
                    std::string(key),
                    {},
                    toml_position_text(table.source())};
}

// Joins a location and a key: "scan" and "roots" give "scan.roots". An empty location means the
// document root, so "scan" alone stays "scan" with no leading dot.
std::string member(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Indexes are zero-based, as in the sign-off errors of load_text: the third sign-off is
// "signoffs[2]".
std::string element(const std::string& where, size_t index) {
  return where + "[" + std::to_string(index) + "]";
}

// Three outcomes: a null pointer for an absent key, an error for a value of another type,
// otherwise a pointer into the parsed document. The pointer is not owned and is valid only while
// that document lives.
Result<const toml::table*, ShapeError> optional_table(const toml::table& parent,
                                                      std::string_view key,
                                                      const std::string& where) {
  const toml::node* node = parent.get(key);
  // The cast gives the null its pointer type, so the Result holds a successful "absent" value
  // rather than an error.
  if (node == nullptr) return static_cast<const toml::table*>(nullptr);
  if (!node->is_table()) return wrong_type(member(where, key), "table", *node);
  return node->as_table();
}

// Follows the contract of optional_table for arrays. An empty array gives a non-null pointer, so
// callers can tell it from an absent key.
Result<const toml::array*, ShapeError> optional_array(const toml::table& parent,
                                                      std::string_view key,
                                                      const std::string& where) {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return static_cast<const toml::array*>(nullptr);
  if (!node->is_array()) return wrong_type(member(where, key), "array", *node);
  return node->as_array();
}

Result<std::optional<std::string>, ShapeError> optional_string(const toml::table& parent,
                                                               std::string_view key,
                                                               const std::string& where) {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return std::optional<std::string>();
  if (!node->is_string()) return wrong_type(member(where, key), "string", *node);
  // Copies the string out of the node, since the parsed document is destroyed when the entry
  // functions return while the raw record lives on.
  return std::optional<std::string>(node->as_string()->get());
}

// An absent key reads as false, so the caller cannot tell it from a written false. Use this only
// for settings whose default is off.
Result<bool, ShapeError> optional_bool(const toml::table& parent, std::string_view key,
                                       const std::string& where) {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return false;
  if (!node->is_boolean()) return wrong_type(member(where, key), "boolean", *node);
  return node->as_boolean()->get();
}

// Builds on optional_string, so a wrong type is reported as such before absence is considered. An
// empty string counts as present; load_text, for example, is what rejects a blank sign-off url.
Result<std::string, ShapeError> required_string(const toml::table& parent, std::string_view key,
                                                const std::string& where) {
  auto read = optional_string(parent, key, where);
  if (!read.ok()) return read.error();
  if (!read.value()) return missing_key(where, key, parent);
  return *read.value();
}

Result<std::optional<std::vector<std::string>>, ShapeError> optional_string_list(
    const toml::table& parent, std::string_view key, const std::string& where) {
  auto array = optional_array(parent, key, where);
  if (!array.ok()) return array.error();
  if (array.value() == nullptr) return std::optional<std::vector<std::string>>();
  // The list's own path is built once, and element adds the index for a faulty entry, as in
  // "policy.required_stages[0]".
  const std::string path = member(where, key);
  std::vector<std::string> strings;
  strings.reserve(array.value()->size());
  for (size_t i = 0; i < array.value()->size(); ++i) {
    const toml::node& node = *array.value()->get(i);
    if (!node.is_string()) return wrong_type(element(path, i), "string", node);
    strings.push_back(node.as_string()->get());
  }
  // A written empty list comes back as an engaged, empty vector, while an absent key gives
  // nothing. load_text depends on the difference: without id_prefixes it uses the default prefix,
  // but `id_prefixes = []` is an error.
  return std::optional<std::vector<std::string>>(std::move(strings));
}

// The 1-based line where `table` starts: its header for a `[[...]]` section,
// its opening brace for an inline table; 0 when the reader does not know.
uint64_t start_line(const toml::table& table) {
  return table.source().begin ? table.source().begin.line : 0;
}

// The id, title and text of a requirement entry, the keys every reader of a
// manifest text needs (its wording).
Result<RawIdTitle, ShapeError> read_id_title(const toml::table& table, const std::string& where) {
  // Keys are read in a fixed order, so an entry with no id and a title of the wrong type is
  // reported for the missing id.
  auto id = required_string(table, "id", where);
  if (!id.ok()) return id.error();
  auto title = optional_string(table, "title", where);
  if (!title.ok()) return title.error();
  auto text = optional_string(table, "text", where);
  if (!text.ok()) return text.error();
  return RawIdTitle{std::move(id).value(), std::move(title).value(), std::move(text).value()};
}

// Keeps absent keys unset instead of filling in defaults, which load_text does later: a
// requirement without a priority becomes Must, and one without required_stages gets the policy's
// list or the built-in default. The type and priority texts are not checked against their allowed
// values here.
Result<RawRequirement, ShapeError> read_requirement(const toml::table& table,
                                                    const std::string& where) {
  RawRequirement raw;
  raw.line = start_line(table);
  auto id_title = read_id_title(table, where);
  if (!id_title.ok()) return id_title.error();
  raw.id = std::move(id_title.value().id);
  // The lookup can be dereferenced without a check because read_id_title has just succeeded, which
  // requires the key. Moving this line above that call would dereference null for an entry without
  // an id. The line is kept apart from raw.line so that a warning about the id can point at the id
  // itself.
  raw.id_line = table.get("id")->source().begin.line;
  raw.title = std::move(id_title.value().title);
  raw.text = std::move(id_title.value().text);
  auto type = optional_string(table, "type", where);
  if (!type.ok()) return type.error();
  raw.type = std::move(type).value();
  auto stages = optional_string_list(table, "required_stages", where);
  if (!stages.ok()) return stages.error();
  raw.required_stages = std::move(stages).value();
  auto priority = optional_string(table, "priority", where);
  if (!priority.ok()) return priority.error();
  raw.priority = std::move(priority).value();
  return raw;
}

// All three keys are required. Whether the requirement is declared, the stage exists and the url
// is more than blanks is decided by check_signoff once the ids and stages are known.
Result<RawSignoff, ShapeError> read_signoff(const toml::table& table, const std::string& where) {
  RawSignoff raw;
  raw.line = start_line(table);
  auto requirement = required_string(table, "requirement", where);
  if (!requirement.ok()) return requirement.error();
  raw.requirement = std::move(requirement).value();
  auto stage = required_string(table, "stage", where);
  if (!stage.ok()) return stage.error();
  raw.stage = std::move(stage).value();
  auto url = required_string(table, "url", where);
  if (!url.ok()) return url.error();
  raw.url = std::move(url).value();
  return raw;
}

// Accepts a bare TOML date only. A quoted string or a date with a time of day is a different TOML
// type and is reported as a wrong type.
Result<std::optional<CalendarDate>, ShapeError> optional_date(const toml::table& parent,
                                                              std::string_view key,
                                                              const std::string& where) {
  const toml::node* node = parent.get(key);
  if (node == nullptr) return std::optional<CalendarDate>();
  if (!node->is_date()) return wrong_type(member(where, key), "date", *node);
  const toml::date date = node->as_date()->get();
  return std::optional<CalendarDate>(CalendarDate{date.year, date.month, date.day});
}

Result<RawWaiver, ShapeError> read_waiver(const toml::table& table, const std::string& where) {
  RawWaiver raw;
  raw.line = start_line(table);
  // Pairs each required key with the field it fills, so the four share one error path. The list
  // order decides which fault is reported: a waiver lacking both category and reason is reported
  // for category.
  for (auto [key, field] :
       {std::pair{"requirement", &raw.requirement}, std::pair{"category", &raw.category},
        std::pair{"reason", &raw.reason}, std::pair{"approved_by", &raw.approved_by}}) {
    auto text = required_string(table, key, where);
    if (!text.ok()) return text.error();
    *field = std::move(text).value();
  }
  // The single `stage` and the list `stages` are both optional and stored separately, even when
  // both are written. No rule about their combination is applied here; the raw waivers go on to
  // validate_waivers.
  auto stage = optional_string(table, "stage", where);
  if (!stage.ok()) return stage.error();
  raw.stage = std::move(stage).value();
  auto stages = optional_string_list(table, "stages", where);
  if (!stages.ok()) return stages.error();
  raw.stages = std::move(stages).value();
  auto url = optional_string(table, "url", where);
  if (!url.ok()) return url.error();
  raw.url = std::move(url).value();
  auto expires = optional_date(table, "expires", where);
  if (!expires.ok()) return expires.error();
  raw.expires = expires.value();
  return raw;
}

// Every element of the array `key` read as a table by `read`; an absent key
// gives no elements.
template <typename T, typename ReadTable>
Result<std::vector<T>, ShapeError> read_table_array(const toml::table& parent, std::string_view key,
                                                    ReadTable read) {
  // The location is empty because these arrays sit at the document root, so an error names
  // "waivers" and not ".waivers".
  auto array = optional_array(parent, key, "");
  if (!array.ok()) return array.error();
  std::vector<T> records;
  // Absent and empty arrays both give an empty vector here, unlike the string lists, where the two
  // stay distinct.
  if (array.value() == nullptr) return records;
  records.reserve(array.value()->size());
  for (size_t i = 0; i < array.value()->size(); ++i) {
    const toml::node& node = *array.value()->get(i);
    const std::string where = element(std::string(key), i);
    // Checked before `read` runs, because the call below dereferences as_table(), which is null
    // for an element of another type, such as the number in `signoffs = [1]`.
    if (!node.is_table()) return wrong_type(where, "table", node);
    auto record = read(*node.as_table(), where);
    if (!record.ok()) return record.error();
    records.push_back(std::move(record).value());
  }
  return records;
}

// The entries of the table `key` (`types` or `stages`): each key a name,
// each value a table with an optional description; ascending by name.
Result<std::vector<RawDefinition>, ShapeError> read_definitions(const toml::table& parent,
                                                                std::string_view key) {
  auto table = optional_table(parent, key, "");
  if (!table.ok()) return table.error();
  std::vector<RawDefinition> definitions;
  if (table.value() == nullptr) return definitions;
  for (const auto& [name, node] : *table.value()) {
    const std::string where = member(std::string(key), name.str());
    // A definition has to be a table even when it has no description: `FEAT = {}` under types is
    // accepted, `FEAT = "text"` is a wrong type.
    if (!node.is_table()) return wrong_type(where, "table", node);
    auto description = optional_string(*node.as_table(), "description", where);
    if (!description.ok()) return description.error();
    definitions.push_back(RawDefinition{std::string(name.str()), std::move(description).value()});
  }
  // load_text reports the first bad name and stores the definitions in the order it receives them,
  // so this sort fixes both the error chosen and the order of the manifest's types and custom
  // stages.
  std::sort(definitions.begin(), definitions.end(),
            [](const RawDefinition& a, const RawDefinition& b) { return a.name < b.name; });
  return definitions;
}

// The entries of scan.extensions: each key a file extension or name, each
// value the name of a comment rule; ascending by key.
Result<std::vector<RawExtension>, ShapeError> read_extensions(const toml::table& scan) {
  auto table = optional_table(scan, "extensions", "scan");
  if (!table.ok()) return table.error();
  std::vector<RawExtension> extensions;
  if (table.value() == nullptr) return extensions;
  for (const auto& [key, node] : *table.value()) {
    // Only the value's type is checked. Whether the text names a known comment rule, and whether
    // the key is a usable extension or file name, is left to check_extension.
    if (!node.is_string()) {
      return wrong_type(member("scan.extensions", key.str()), "string", node);
    }
    // Takes the line from the key, so the "has no effect" warning in load_text can point at the
    // entry itself.
    extensions.push_back(
        RawExtension{std::string(key.str()), node.as_string()->get(), key.source().begin.line});
  }
  std::sort(extensions.begin(), extensions.end(),
            [](const RawExtension& a, const RawExtension& b) { return a.key < b.key; });
  return extensions;
}

// Reads the sections in a fixed order and stops at the first shape fault, so the error reported
// follows this order and not the position in the file: a bad value in scan is reported before one
// in waivers even if waivers is written first. An absent section leaves its fields as a fresh
// RawManifest has them.
Result<RawManifest, ShapeError> read_manifest(const toml::table& root) {
  RawManifest raw;

  auto scan = optional_table(root, "scan", "");
  if (!scan.ok()) return scan.error();
  if (scan.value() != nullptr) {
    auto roots = optional_string_list(*scan.value(), "roots", "scan");
    if (!roots.ok()) return roots.error();
    raw.roots = std::move(roots).value();
    auto exclude = optional_string_list(*scan.value(), "exclude", "scan");
    if (!exclude.ok()) return exclude.error();
    raw.exclude = std::move(exclude).value();
    auto extensions = read_extensions(*scan.value());
    if (!extensions.ok()) return extensions.error();
    raw.extensions = std::move(extensions).value();
    auto prefixes = optional_string_list(*scan.value(), "id_prefixes", "scan");
    if (!prefixes.ok()) return prefixes.error();
    raw.id_prefixes = std::move(prefixes).value();
    auto tracked_only = optional_bool(*scan.value(), "git_tracked_only", "scan");
    if (!tracked_only.ok()) return tracked_only.error();
    raw.git_tracked_only = tracked_only.value();
    // These settings are kept as plain text; scan_setting later maps each to its enum value or
    // rejects it. A new setting of this kind needs an entry here and one in SCAN_KEYS.
    for (auto [key, field] :
         {std::pair{"invalid_utf8", &raw.invalid_utf8}, std::pair{"tag_errors", &raw.tag_errors},
          std::pair{"markdown_code", &raw.markdown_code}}) {
      auto setting = optional_string(*scan.value(), key, "scan");
      if (!setting.ok()) return setting.error();
      *field = std::move(setting).value();
    }
  }

  auto policy = optional_table(root, "policy", "");
  if (!policy.ok()) return policy.error();
  if (policy.value() != nullptr) {
    auto stages = optional_string_list(*policy.value(), "required_stages", "policy");
    if (!stages.ok()) return stages.error();
    raw.policy_required_stages = std::move(stages).value();
    // Stays unset when absent, in which case load_text leaves the manifest's own default for
    // `suspect` in place.
    auto suspect = optional_string(*policy.value(), "suspect", "policy");
    if (!suspect.ok()) return suspect.error();
    raw.policy_suspect = std::move(suspect).value();
  }

  auto tests = optional_table(root, "tests", "");
  if (!tests.ok()) return tests.error();
  if (tests.value() != nullptr) {
    auto results = optional_string_list(*tests.value(), "results", "tests");
    if (!results.ok()) return results.error();
    raw.test_results = std::move(results).value();
    // Kept apart from an absent key even when empty, because load_text rejects an empty
    // `tests.stages` but accepts a file without one.
    auto stages = optional_string_list(*tests.value(), "stages", "tests");
    if (!stages.ok()) return stages.error();
    raw.tested_stages = std::move(stages).value();
  }

  // The element type is named explicitly because it appears only in the return type of
  // read_table_array and cannot be deduced from the arguments.
  auto requirements = read_table_array<RawRequirement>(root, "requirements", read_requirement);
  if (!requirements.ok()) return requirements.error();
  raw.requirements = std::move(requirements).value();

  auto types = read_definitions(root, "types");
  if (!types.ok()) return types.error();
  raw.types = std::move(types).value();

  auto stages = read_definitions(root, "stages");
  if (!stages.ok()) return stages.error();
  raw.stages = std::move(stages).value();

  auto signoffs = read_table_array<RawSignoff>(root, "signoffs", read_signoff);
  if (!signoffs.ok()) return signoffs.error();
  raw.signoffs = std::move(signoffs).value();

  auto waivers = read_table_array<RawWaiver>(root, "waivers", read_waiver);
  if (!waivers.ok()) return waivers.error();
  raw.waivers = std::move(waivers).value();

  return raw;
}

// The keys the format names, table by table.
constexpr std::string_view ROOT_KEYS[] = {"scan",   "policy",   "requirements", "types",
                                          "stages", "signoffs", "tests",        "waivers"};
// These lists have to stay in step with the readers above. A key that is read but not listed still
// takes effect yet draws an "unknown key" warning, which makes load_text fail in strict mode; a
// key listed but not read is accepted silently.
constexpr std::string_view SCAN_KEYS[] = {"roots",       "exclude",          "extensions",
                                          "id_prefixes", "git_tracked_only", "invalid_utf8",
                                          "tag_errors",  "markdown_code"};
constexpr std::string_view POLICY_KEYS[] = {"required_stages", "suspect"};
constexpr std::string_view TESTS_KEYS[] = {"results", "stages"};
constexpr std::string_view REQUIREMENT_KEYS[] = {"id",   "title",           "type",
                                                 "text", "required_stages", "priority"};
// Shared by the entries of types and of stages, which have the same shape.
constexpr std::string_view DEFINITION_KEYS[] = {"description"};
constexpr std::string_view SIGNOFF_KEYS[] = {"requirement", "stage", "url"};
constexpr std::string_view WAIVER_KEYS[] = {"requirement", "stage",       "stages", "category",
                                            "reason",      "approved_by", "url",    "expires"};

// A warning for each key of `table` outside `known`; `where` locates the
// table in the message (nothing for the document itself).
bool is_known(std::string_view key, std::span<const std::string_view> known) {
  // The match is exact and case-sensitive, so "Roots" in scan is unknown. A linear search is
  // enough for lists of at most eight keys.
  return std::find(known.begin(), known.end(), key) != known.end();
}

// [impl->ZR-MANIFEST-WARN-001]
std::vector<RawWarning> unknown_keys_of(const toml::table& table,
                                        std::span<const std::string_view> known,
                                        std::string_view where) {
  std::vector<RawWarning> warnings;
  // Looks at one level only. Nested tables such as the entries of types need their own call, and
  // the keys of scan.extensions get none, since they are free names chosen by the user.
  for (const auto& [key, node] : table) {
    if (is_known(key.str(), known)) continue;
    const size_t line = key.source().begin.line;
    std::string message = "unknown key '" + std::string(key.str()) + "'";
    if (!where.empty()) message += " in " + std::string(where);
    if (line != 0) message += " at line " + std::to_string(line);
    // The candidates are the known keys of this same table, so a suggestion never names a key that
    // belongs to another section.
    if (const auto near =
            nearest_name(key.str(), std::vector<std::string_view>(known.begin(), known.end()))) {
      message += "; did you mean '" + std::string(*near) + "'?";
    }
    warnings.push_back(RawWarning{line, std::move(message)});
  }
  return warnings;
}

// Moves the elements out of `from`, whose strings must not be relied on afterwards; the callers
// here pass temporaries.
template <typename T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The keys of the whole document the format does not name, by line. Runs on
// a document `read_manifest` accepted, so every known key has its shape.
std::vector<RawWarning> find_unknown_keys(const toml::table& root) {
  std::vector<RawWarning> warnings = unknown_keys_of(root, ROOT_KEYS, "");
  // A null result here means the section is absent, since a section of the wrong type has already
  // stopped read_manifest.
  if (const toml::table* scan = root["scan"].as_table()) {
    append(warnings, unknown_keys_of(*scan, SCAN_KEYS, "scan"));
  }
  if (const toml::table* policy = root["policy"].as_table()) {
    append(warnings, unknown_keys_of(*policy, POLICY_KEYS, "policy"));
  }
  if (const toml::table* tests = root["tests"].as_table()) {
    append(warnings, unknown_keys_of(*tests, TESTS_KEYS, "tests"));
  }
  if (const toml::array* requirements = root["requirements"].as_array()) {
    for (const toml::node& node : *requirements) {
      // The dereference relies on read_manifest having accepted each element as a table; on an
      // unchecked document it could be null.
      const toml::table& table = *node.as_table();
      // Most requirements are clean: spare them the text of their location.
      const bool clean = std::all_of(table.begin(), table.end(), [](const auto& entry) {
        return is_known(entry.first.str(), REQUIREMENT_KEYS);
      });
      if (clean) continue;
      // Locates a requirement by its id, as check_requirement does, giving "requirements[REQ-7]".
      // Sign-offs and waivers have no id of their own, so they are located by index below.
      const std::string where = "requirements[" + table["id"].value_or(std::string()) + "]";
      append(warnings, unknown_keys_of(table, REQUIREMENT_KEYS, where));
    }
  }
  for (std::string_view section : {"types", "stages"}) {
    if (const toml::table* definitions = root[section].as_table()) {
      for (const auto& [name, node] : *definitions) {
        // The user's own name becomes part of the location: an unknown key in the type FEAT is
        // reported "in types.FEAT".
        const std::string where = std::string(section) + "." + std::string(name.str());
        append(warnings, unknown_keys_of(*node.as_table(), DEFINITION_KEYS, where));
      }
    }
  }
  if (const toml::array* signoffs = root["signoffs"].as_array()) {
    for (size_t i = 0; i < signoffs->size(); ++i) {
      append(warnings,
             unknown_keys_of(*signoffs->get(i)->as_table(), SIGNOFF_KEYS, element("signoffs", i)));
    }
  }
  if (const toml::array* waivers = root["waivers"].as_array()) {
    for (size_t i = 0; i < waivers->size(); ++i) {
      append(warnings,
             unknown_keys_of(*waivers->get(i)->as_table(), WAIVER_KEYS, element("waivers", i)));
    }
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const RawWarning& a, const RawWarning& b) { return a.line < b.line; });
  return warnings;
}

}  // namespace

// Syntax errors and shape errors both leave as the same "cannot parse" message, so callers need to
// handle just one error type. The value checks that follow belong to load_text.
Result<RawManifest, ManifestError> parse_raw_manifest(std::string_view text) {
  auto root = parse_toml(text);
  if (!root.ok()) return parse_error(root.error().detail);
  auto raw = read_manifest(root.value());
  if (!raw.ok()) return parse_error(shape_detail(raw.error()));
  // Must follow the check above, since the walk assumes accepted shapes. The warnings own their
  // text, so they outlive the parsed document.
  raw.value().unknown_keys = find_unknown_keys(root.value());
  return std::move(raw).value();
}

// Checks the shape of the requirements array and of each entry's id, title and text, and nothing
// else: a fault in another section or an unknown key does not stop it, and duplicate ids are
// returned as they are. A document without requirements gives an empty list.
Result<std::vector<RawIdTitle>, ManifestTextError> parse_requirement_titles(std::string_view text) {
  auto root = parse_toml(text);
  // The two failures fill different members: a syntax error sets the detail text and no shape
  // error, while the shape fault below leaves the text empty and passes the ShapeError on whole,
  // so the caller can word it.
  if (!root.ok()) return ManifestTextError{root.error().detail, std::nullopt};
  auto entries = read_table_array<RawIdTitle>(root.value(), "requirements", read_id_title);
  if (!entries.ok()) return ManifestTextError{{}, entries.error()};
  return std::move(entries).value();
}

}  // namespace zandrel
