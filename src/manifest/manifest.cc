#include "zandrel/manifest.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/glob.h"
#include "common/text.h"
#include "manifest/raw.h"
#include "manifest/waivers.h"
#include "vocabulary/ids.h"
#include "vocabulary/stages.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

ManifestError fail(std::string_view text) {
  return ManifestError{"manifest_error: " + std::string(text)};
}

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The first of `stages` that `stage_set` does not hold, or nullptr.
const std::string* unknown_stage(const std::vector<std::string>& stages,
                                 const StageSet& stage_set) {
  for (const std::string& stage : stages) {
    if (stage_set.count(stage) == 0) return &stage;
  }
  return nullptr;
}

// The first stage of `stages` outside `stage_set`, as the invalid-stage error
// located at `location`.
std::optional<ManifestError> check_stages(const std::vector<std::string>& stages,
                                          const StageSet& stage_set, std::string_view location) {
  if (const std::string* stage = unknown_stage(stages, stage_set)) {
    return fail("invalid stage '" + *stage + "' in " + std::string(location));
  }
  return std::nullopt;
}

// True when `path` is `base` or lies below it, compared by whole components
// (so "/r/repo2" is not below "/r/repo"). Both are canonical.
bool is_within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (const fs::path& component : base) {
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return true;
}

std::optional<ManifestError> check_scan_root(const fs::path& canonical_repo,
                                             const std::string& root) {
  const fs::path written(root);
  if (written.is_absolute()) return fail("scan root '" + root + "' must not be absolute");
  std::error_code ec;
  const fs::path resolved = fs::canonical(canonical_repo / written, ec);
  if (ec) return fail("scan root '" + root + "' is unreadable or does not exist");
  if (!is_within(resolved, canonical_repo)) {
    return fail("scan root '" + root + "' escapes the repository root");
  }
  return std::nullopt;
}

std::optional<ManifestError> check_exclude(const std::string& pattern) {
  if (fs::path(pattern).is_absolute()) {
    return fail("scan exclude '" + pattern + "' must not be absolute");
  }
  if (!Glob::compile(pattern)) {
    return fail("scan exclude '" + pattern + "' is not a valid glob pattern");
  }
  return std::nullopt;
}

// A place test results are read from: a file, a directory or a glob
// pattern, relative to the root or absolute.
std::optional<ManifestError> check_test_results(const std::string& location) {
  if (location.empty())
    return fail("tests results entry is empty (expected a file, directory or glob)");
  if (!Glob::compile(location)) {
    return fail("tests results '" + location + "' is not a valid glob pattern");
  }
  return std::nullopt;
}

// "a, b or c": the names as a message lists the choices.
std::string choice_text(std::span<const std::string_view> names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// A file extension or name: not empty, no "/" and no NUL.
std::optional<ManifestError> check_extension(const RawExtension& raw) {
  if (raw.key.empty() || raw.key.find('/') != std::string::npos ||
      raw.key.find('\0') != std::string::npos) {
    return fail("scan extension '" + raw.key +
                "' is not a file extension or file name (expected no '/' and not empty)");
  }
  if (!parse_comment_rule(raw.rule)) {
    return fail("scan extension '" + raw.key + "' names unknown comment rule '" + raw.rule +
                "' (expected " + choice_text(COMMENT_RULE_NAMES) + ")");
  }
  return std::nullopt;
}

// The values of the [scan] settings, each list in the order of its enum, so
// the first is the default.
constexpr std::string_view INVALID_UTF8_NAMES[] = {"error", "replace"};
constexpr std::string_view TAG_ERRORS_NAMES[] = {"all", "prefixed"};
constexpr std::string_view MARKDOWN_CODE_NAMES[] = {"read", "skip"};
constexpr std::string_view SUSPECT_NAMES[] = {"incomplete", "warn"};

// The position in `names` of the value `value` of the [scan] setting `key`
// (0, the default, when the file gives none); fails for any other text.
Result<size_t, ManifestError> scan_setting(std::string_view key,
                                           const std::optional<std::string>& value,
                                           std::span<const std::string_view> names) {
  if (!value) return size_t{0};
  const auto found = std::find(names.begin(), names.end(), *value);
  if (found == names.end()) {
    return fail("scan " + std::string(key) + " names unknown setting '" + *value + "' (expected " +
                choice_text(names) + ")");
  }
  return static_cast<size_t>(found - names.begin());
}

std::optional<ManifestError> check_id_prefixes(const std::vector<std::string>& prefixes) {
  if (prefixes.empty()) return fail("scan id_prefixes is empty (expected at least one prefix)");
  for (const std::string& prefix : prefixes) {
    if (!is_valid_id_prefix(prefix)) {
      return fail("invalid scan id prefix '" + prefix + "' (expected [A-Za-z][A-Za-z0-9_.-]*)");
    }
  }
  return std::nullopt;
}

// "'REQ-'" or "one of 'A-', 'B-'": the prefixes as the id warning names them.
std::string prefix_list_text(const std::vector<std::string>& prefixes) {
  std::string text = prefixes.size() == 1 ? "" : "one of ";
  for (size_t i = 0; i < prefixes.size(); ++i) {
    if (i != 0) text += ", ";
    text += "'" + prefixes[i] + "'";
  }
  return text;
}

// The warning for a requirement whose id fits no tag, at `line` (0 for
// unknown).
RawWarning untaggable_id_warning(const std::string& id, size_t line,
                                 const std::vector<std::string>& prefixes) {
  std::string message = "requirement id '" + id + "'";
  if (line != 0) message += " at line " + std::to_string(line);
  message += " can never be named by a tag (a tag's id is " + prefix_list_text(prefixes) +
             " followed by segments of A-Z and 0-9 joined by single '-'; [scan] id_prefixes "
             "sets the prefixes)";
  return RawWarning{line, std::move(message)};
}

// True when the built-in file table already reads the files `key` names, so
// that an entry for it would change nothing.
bool builtin_table_covers(const std::string& key) {
  return lang_for(key).has_value() || lang_for("x." + key).has_value();
}

// The warnings of the whole manifest in one list: by line, those without a
// line last, each kind in its own order among equal lines.
std::vector<std::string> ordered_messages(std::vector<RawWarning> warnings) {
  std::stable_sort(warnings.begin(), warnings.end(), [](const RawWarning& a, const RawWarning& b) {
    const bool a_unplaced = a.line == 0;
    const bool b_unplaced = b.line == 0;
    if (a_unplaced != b_unplaced) return b_unplaced;
    return a.line < b.line;
  });
  std::vector<std::string> messages;
  messages.reserve(warnings.size());
  for (RawWarning& warning : warnings) messages.push_back(std::move(warning.message));
  return messages;
}

// The warning for an exclude pattern that names a directory: patterns are
// matched against file paths, so "vendor/", or "vendor" where the
// repository holds a directory of that name, excludes no file at all.
// Nothing for any other pattern, nor for one whose suggested form would
// not work either ("./vendor/").
std::optional<std::string> directory_pattern_warning(const fs::path& canonical_repo,
                                                     const std::string& pattern) {
  const bool trailing_slash = pattern.ends_with('/');
  const std::string_view base =
      std::string_view(pattern).substr(0, pattern.size() - (trailing_slash ? 1 : 0));
  if (base.empty()) return std::nullopt;
  for (size_t start = 0; start <= base.size();) {
    const size_t slash = std::min(base.find('/', start), base.size());
    const std::string_view component = base.substr(start, slash - start);
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    start = slash + 1;
  }
  if (!trailing_slash) {
    if (base.find_first_of("*?[") != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(canonical_repo / base, ec)) return std::nullopt;
  }
  return "scan exclude '" + pattern +
         "' excludes no file, since patterns match file paths, not directories; use '" +
         std::string(base) + "/**' to exclude everything below the directory";
}

// The rules of one requirement, in their order, against the ids seen before
// it, the stage set and the declared type names.
// [impl->ZR-MANIFEST-TYPES-001]
std::optional<ManifestError> check_requirement(const RawRequirement& raw,
                                               const std::unordered_set<std::string_view>& seen_ids,
                                               const StageSet& stage_set,
                                               const std::unordered_set<std::string>& type_names) {
  if (seen_ids.count(raw.id) != 0) return fail("duplicate requirement id '" + raw.id + "'");
  // Only a fault needs the location's text.
  const auto where = [&raw] { return "requirements[" + raw.id + "]"; };
  if (raw.required_stages && unknown_stage(*raw.required_stages, stage_set) != nullptr) {
    return check_stages(*raw.required_stages, stage_set, where() + ".required_stages");
  }
  if (raw.priority && !parse_priority(*raw.priority)) {
    return fail("invalid priority '" + *raw.priority + "' in " + where() +
                " (expected must, should, or could)");
  }
  if (raw.type) {
    if (!is_valid_type_name(*raw.type)) {
      return fail("invalid type '" + *raw.type + "' in " + where() +
                  " (expected [A-Z][A-Z0-9_-]*)");
    }
    if (!type_names.empty() && type_names.count(*raw.type) == 0) {
      return fail("unknown type '" + *raw.type + "' in " + where());
    }
  }
  return std::nullopt;
}

std::optional<ManifestError> check_signoff(const RawSignoff& raw, size_t index,
                                           const std::unordered_set<std::string_view>& ids,
                                           const StageSet& stage_set) {
  const std::string where = "signoffs[" + std::to_string(index) + "]";
  if (ids.count(raw.requirement) == 0) {
    return fail(where + " references undeclared requirement '" + raw.requirement + "'");
  }
  if (stage_set.count(raw.stage) == 0) {
    return fail(where + " uses invalid stage '" + raw.stage + "'");
  }
  if (trim_white_space(raw.url).empty()) return fail(where + " has empty url");
  return std::nullopt;
}

}  // namespace

std::optional<Priority> parse_priority(std::string_view text) {
  if (text == "must") return Priority::Must;
  if (text == "should") return Priority::Should;
  if (text == "could") return Priority::Could;
  return std::nullopt;
}

std::string_view label(Priority priority) {
  switch (priority) {
    case Priority::Must:
      return "must";
    case Priority::Should:
      return "should";
    case Priority::Could:
      return "could";
  }
  ZANDREL_CHECK(false, "Priority holds a value outside its enumeration");
  return "";
}

std::vector<std::string> all_stages(const Manifest& manifest) {
  std::vector<std::string> stages(BUILTIN_STAGES.begin(), BUILTIN_STAGES.end());
  std::vector<std::string> custom;
  custom.reserve(manifest.custom_stages.size());
  for (const CustomStage& stage : manifest.custom_stages) custom.push_back(stage.name);
  // Loaded manifests are already in order; a hand-built one may not be.
  std::sort(custom.begin(), custom.end());
  stages.insert(stages.end(), custom.begin(), custom.end());
  return stages;
}

bool is_valid_type_name(std::string_view name) {
  if (name.empty() || !is_ascii_upper(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) {
    return is_ascii_upper(c) || is_ascii_digit(c) || c == '_' || c == '-';
  });
}

Result<Manifest, ManifestError> load(const fs::path& repo_root, const LoadOptions& options) {
  auto text = read_text_file(repo_root / MANIFEST_FILE_NAME);
  if (!text.ok()) return fail("cannot read zandrel.toml (" + text.error().message + ")");
  return load_text(text.value(), repo_root, options);
}

// [impl->ZR-MANIFEST-VALIDATE-001]
// [impl->ZR-MANIFEST-STRICT-001]
Result<Manifest, ManifestError> load_text(std::string_view text, const fs::path& repo_root,
                                          const LoadOptions& options) {
  auto parsed = parse_raw_manifest(text);
  if (!parsed.ok()) return parsed.error();
  RawManifest& raw = parsed.value();  // its requirements' texts are moved out
  Manifest manifest;

  // Custom stages and types arrive in ascending byte order of their names,
  // so the first fault reported is the first in that order.
  for (const RawDefinition& stage : raw.stages) {
    if (is_builtin_stage(stage.name)) {
      return fail("custom stage '" + stage.name + "' collides with a built-in stage");
    }
    if (!is_valid_custom_stage_name(stage.name)) {
      return fail("invalid custom stage name '" + stage.name + "' (expected [a-z][a-z0-9_-]*)");
    }
    manifest.custom_stages.push_back(CustomStage{stage.name, stage.description});
  }

  std::unordered_set<std::string> type_names;
  for (const RawDefinition& type : raw.types) {
    if (!is_valid_type_name(type.name)) {
      return fail("invalid requirement type '" + type.name + "' (expected [A-Z][A-Z0-9_-]*)");
    }
    manifest.types.push_back(RequirementType{type.name, type.description});
    type_names.insert(type.name);
  }

  const StageSet stages = zandrel::stage_set(manifest.custom_stages);

  std::vector<std::string> default_stages(DEFAULT_REQUIRED_STAGES.begin(),
                                          DEFAULT_REQUIRED_STAGES.end());
  if (raw.policy_required_stages) {
    if (auto error = check_stages(*raw.policy_required_stages, stages, "policy.required_stages")) {
      return *error;
    }
    default_stages = *raw.policy_required_stages;
  }

  const std::vector<std::string> roots = raw.roots ? *raw.roots : std::vector<std::string>{"."};
  std::error_code ec;
  const fs::path canonical_repo = fs::canonical(repo_root, ec);
  if (ec) return fail("cannot resolve repo root (" + os_error_text(ec.value()) + ")");
  for (const std::string& root : roots) {
    if (auto error = check_scan_root(canonical_repo, root)) return *error;
    manifest.roots.emplace_back(root);
  }

  std::vector<RawWarning> warnings = raw.unknown_keys;
  if (raw.exclude) {
    for (const std::string& pattern : *raw.exclude) {
      if (auto error = check_exclude(pattern)) return *error;
      manifest.exclude.push_back(pattern);
    }
    // The reader keeps no line for a pattern: these come after the placed
    // warnings, in pattern order.
    for (const std::string& pattern : manifest.exclude) {
      if (auto warning = directory_pattern_warning(canonical_repo, pattern)) {
        warnings.push_back(RawWarning{0, *std::move(warning)});
      }
    }
  }

  for (const RawExtension& extension : raw.extensions) {
    if (auto error = check_extension(extension)) return *error;
    if (builtin_table_covers(extension.key)) {
      std::string message = "scan extension '" + extension.key + "'";
      if (extension.line != 0) message += " at line " + std::to_string(extension.line);
      message += " has no effect: the built-in file table already gives it a rule";
      warnings.push_back(RawWarning{extension.line, std::move(message)});
    }
    manifest.extensions.push_back(
        ExtensionRule{extension.key, *parse_comment_rule(extension.rule)});
  }

  if (raw.id_prefixes) {
    if (auto error = check_id_prefixes(*raw.id_prefixes)) return *error;
    manifest.id_prefixes = *raw.id_prefixes;
  } else {
    manifest.id_prefixes = {std::string(DEFAULT_ID_PREFIX)};
  }
  manifest.git_tracked_only = raw.git_tracked_only;
  const Result<size_t, ManifestError> invalid_utf8 =
      scan_setting("invalid_utf8", raw.invalid_utf8, INVALID_UTF8_NAMES);
  if (!invalid_utf8.ok()) return invalid_utf8.error();
  manifest.invalid_utf8 = static_cast<InvalidUtf8>(invalid_utf8.value());
  const Result<size_t, ManifestError> tag_errors =
      scan_setting("tag_errors", raw.tag_errors, TAG_ERRORS_NAMES);
  if (!tag_errors.ok()) return tag_errors.error();
  manifest.tag_errors = static_cast<TagErrors>(tag_errors.value());
  const Result<size_t, ManifestError> markdown_code =
      scan_setting("markdown_code", raw.markdown_code, MARKDOWN_CODE_NAMES);
  if (!markdown_code.ok()) return markdown_code.error();
  manifest.markdown_code = static_cast<MarkdownCode>(markdown_code.value());
  if (raw.policy_suspect) {
    const auto found =
        std::find(std::begin(SUSPECT_NAMES), std::end(SUSPECT_NAMES), *raw.policy_suspect);
    if (found == std::end(SUSPECT_NAMES)) {
      return fail("policy suspect names unknown setting '" + *raw.policy_suspect + "' (expected " +
                  choice_text(SUSPECT_NAMES) + ")");
    }
    manifest.suspect = static_cast<SuspectPolicy>(found - std::begin(SUSPECT_NAMES));
  }

  if (raw.test_results) {
    for (const std::string& location : *raw.test_results) {
      if (auto error = check_test_results(location)) return *error;
    }
    manifest.test_results = *raw.test_results;
  }
  if (raw.tested_stages) {
    if (raw.tested_stages->empty()) {
      return fail("tests stages is empty (expected at least one stage)");
    }
    if (auto error = check_stages(*raw.tested_stages, stages, "tests.stages")) return *error;
    manifest.tested_stages.clear();
    for (const std::string& stage : *raw.tested_stages) {
      if (std::find(manifest.tested_stages.begin(), manifest.tested_stages.end(), stage) ==
          manifest.tested_stages.end()) {
        manifest.tested_stages.push_back(stage);
      }
    }
  }

  // Views of the ids of `manifest.requirements`, which is sized up front so
  // that its elements never move.
  std::unordered_set<std::string_view> ids;
  ids.reserve(raw.requirements.size());
  manifest.requirements.reserve(raw.requirements.size());
  for (RawRequirement& requirement : raw.requirements) {
    if (auto error = check_requirement(requirement, ids, stages, type_names)) return *error;
    if (!is_valid_req_id(requirement.id, manifest.id_prefixes)) {
      warnings.push_back(
          untaggable_id_warning(requirement.id, requirement.id_line, manifest.id_prefixes));
    }
    const Priority priority =
        requirement.priority ? *parse_priority(*requirement.priority) : Priority::Must;
    manifest.requirements.push_back(Requirement{
        std::move(requirement.id),
        std::move(requirement.title),
        std::move(requirement.type),
        requirement.required_stages ? std::move(*requirement.required_stages) : default_stages,
        priority,
        requirement.line,
        std::move(requirement.text),
    });
    ids.insert(manifest.requirements.back().id);
  }

  for (size_t index = 0; index < raw.signoffs.size(); ++index) {
    const RawSignoff& signoff = raw.signoffs[index];
    if (auto error = check_signoff(signoff, index, ids, stages)) return *error;
    manifest.signoffs.push_back(
        Signoff{signoff.requirement, signoff.stage, signoff.url, signoff.line});
  }

  auto waivers = validate_waivers(raw.waivers, ids, stages);
  if (!waivers.ok()) return waivers.error();
  manifest.waivers = std::move(waivers).value();

  if (manifest.requirements.empty()) {
    warnings.push_back(
        RawWarning{0, "zandrel.toml declares no requirements, so nothing is traced"});
  }
  manifest.warnings = ordered_messages(std::move(warnings));
  if (options.strict && !manifest.warnings.empty()) return fail(manifest.warnings.front());
  return manifest;
}

}  // namespace zandrel
