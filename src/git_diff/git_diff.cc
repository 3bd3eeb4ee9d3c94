#include "git_diff/git_diff.h"

#include <toml++/toml.h>

#include <array>
#include <charconv>
#include <optional>

#include "common/text.h"
#include "manifest/toml_text.h"

namespace zandrel {
namespace {

// Header lines that name or describe a file; they change nothing.
constexpr std::array<std::string_view, 8> HEADER_PREFIXES = {
    "--- ",        "diff --git", "index ", "new file mode", "deleted file mode", "similarity index",
    "rename from", "rename to"};

bool is_header_line(std::string_view line) {
  for (std::string_view prefix : HEADER_PREFIXES) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

// The new-side start line of a hunk header such as "@@ -1,0 +2,2 @@", or
// nothing when the header holds no "+". A start that is no plain unsigned
// decimal number reads as 0.
std::optional<uint64_t> hunk_start(std::string_view header) {
  const size_t plus = header.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  std::string_view rest = header.substr(plus + 1);
  rest = rest.substr(0, rest.find('+'));
  const std::vector<std::string_view> words = split_white_space(rest);
  std::string_view number = words.empty() ? std::string_view() : words.front();
  number = number.substr(0, number.find(','));
  uint64_t value = 0;
  const char* end = number.data() + number.size();
  const auto [ptr, ec] = std::from_chars(number.data(), end, value);
  if (number.empty() || ec != std::errc() || ptr != end) return 0;
  return value;
}

}  // namespace

Result<TouchedLines, GitError> parse_diff(std::string_view diff) {
  TouchedLines touched;
  std::optional<std::string> file;
  uint64_t counter = 0;
  // Whether the line before this one began with "--- ". Only directly after
  // such a line is a "+++" line the new-side header of a file; anywhere else
  // it is an added line whose text begins with "++" (a C "++i;"), and must be
  // counted like any other added line.
  bool after_old_header = false;

  size_t pos = 0;
  while (pos < diff.size()) {
    size_t eol = diff.find('\n', pos);
    std::string_view line;
    if (eol == std::string_view::npos) {
      line = diff.substr(pos);
      pos = diff.size();
    } else {
      line = diff.substr(pos, eol - pos);
      pos = eol + 1;
    }
    if (line.ends_with('\r') && eol != std::string_view::npos) line.remove_suffix(1);

    const bool is_new_header = after_old_header && line.starts_with("+++");
    after_old_header = line.starts_with("--- ");

    if (is_new_header) {
      if (line.starts_with("+++ b/")) {
        file = std::string(line.substr(6));
        counter = 0;
      } else if (line == "+++ /dev/null") {
        file.reset();  // a deleted file: nothing it gains
      }
      // Any other "+++" header names a file we cannot read; nothing changes.
    } else if (is_header_line(line)) {
      // "diff --git" neither clears the file nor resets the counter: only the
      // "+++" header of the next file does.
    } else if (line.starts_with("@@ ")) {
      if (const std::optional<uint64_t> start = hunk_start(line)) counter = *start;
    } else if (line.starts_with("+")) {
      if (file && counter > 0) touched[*file].insert(counter);
      ++counter;
    } else if (line.starts_with(" ")) {
      // A context line stands for one line of the new file, as the unified
      // diff format counts lines, so the next added line is one further down.
      ++counter;
    }
    // Removed lines, "\ No newline at end of file" and anything else: nothing.
  }
  return touched;
}

namespace {

GitError parse_failure(std::string_view detail) {
  return GitError{"parse manifest at ref: " + std::string(detail)};
}

}  // namespace

Result<IdTitleMap, GitError> id_title_pairs(std::string_view manifest_text) {
  auto parsed = parse_toml(manifest_text);
  if (!parsed.ok()) return parse_failure(parsed.error().detail);
  const toml::table& root = parsed.value();

  IdTitleMap pairs;
  const toml::node* requirements = root.get("requirements");
  if (requirements == nullptr) return pairs;
  const toml::array* entries = requirements->as_array();
  if (entries == nullptr) {
    return parse_failure("'requirements' must be an array of tables, found " +
                         std::string(toml_type_name(requirements->type())) +
                         toml_position_text(requirements->source()));
  }
  for (size_t i = 0; i < entries->size(); ++i) {
    const toml::node& node = *entries->get(i);
    const std::string where = "requirements[" + std::to_string(i) + "]";
    const toml::table* entry = node.as_table();
    if (entry == nullptr) {
      return parse_failure(where + " must be a table, found " +
                           std::string(toml_type_name(node.type())) +
                           toml_position_text(node.source()));
    }
    const toml::node* id = entry->get("id");
    if (id == nullptr) {
      return parse_failure(where + " has no 'id'" + toml_position_text(entry->source()));
    }
    if (!id->is_string()) {
      return parse_failure(where + ".id must be a string, found " +
                           std::string(toml_type_name(id->type())) +
                           toml_position_text(id->source()));
    }
    std::string title;
    if (const toml::node* t = entry->get("title")) {
      if (!t->is_string()) {
        return parse_failure(where + ".title must be a string, found " +
                             std::string(toml_type_name(t->type())) +
                             toml_position_text(t->source()));
      }
      title = t->as_string()->get();
    }
    // A later entry with the same id replaces the earlier title.
    pairs[id->as_string()->get()] = std::move(title);
  }
  return pairs;
}

}  // namespace zandrel
