#include "zandrel/git_diff.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"
#include "git_diff/diff_lines.h"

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

SideHeader read_side_header(std::string_view line, char side) {
  if (line.size() < 4 || line[3] != ' ') return {};
  const std::string_view marker = line.substr(0, 4);
  if (marker != "+++ " && marker != "--- ") return {};
  const std::string plain = std::string(marker) + side + "/";
  const std::string quoted_prefix = std::string(1, side) + "/";
  if (line.starts_with(plain)) {
    std::string_view name = line.substr(plain.size());
    name = name.substr(0, name.find('\t'));
    return {SideHeader::Kind::File, std::string(name)};
  }
  if (line.substr(4) == "/dev/null") return {SideHeader::Kind::NoFile, {}};
  if (line.substr(4).starts_with('"')) {
    // What follows the closing quote may be nothing, or a tab and anything.
    const std::optional<Unquoted> quoted = unquote_c_style(line.substr(4));
    const bool ends_well = quoted && (quoted->rest.empty() || quoted->rest.front() == '\t');
    if (ends_well && quoted->name.starts_with(quoted_prefix)) {
      return {SideHeader::Kind::File, lossy_utf8(std::string_view(quoted->name).substr(2))};
    }
    return {SideHeader::Kind::NoFile, {}};
  }
  return {};
}

// Collects the lines of each file straight into the map, as runs of
// consecutive numbers in the order the diff gives them, and puts each set in
// order once at the end.
class TouchedLinesBuilder {
 public:
  // Makes `name` the file that added lines go to.
  void switch_to(std::string name) {
    name_ = std::move(name);
    lines_ = nullptr;  // found on its first added line: files that gain nothing stay out
    has_file_ = true;
  }

  // Leaves no file for added lines to go to.
  void clear() {
    has_file_ = false;
    lines_ = nullptr;
  }

  bool has_file() const { return has_file_; }

  // Records `line` for the current file.
  void add(uint64_t line) {
    if (lines_ == nullptr) lines_ = &touched_[name_];
    lines_->append_unordered(line);
  }

  TouchedLines take() {
    for (auto& [name, lines] : touched_) lines.put_in_order();
    return std::move(touched_);
  }

 private:
  TouchedLines touched_;
  std::string name_;
  LineSet* lines_ = nullptr;  // the lines of `name_`, once it has any
  bool has_file_ = false;
};

std::optional<std::string_view> DiffLines::next() {
  if (pos_ >= text_.size()) return std::nullopt;
  const size_t eol = text_.find('\n', pos_);
  std::string_view line;
  if (eol == std::string_view::npos) {
    line = text_.substr(pos_);
    pos_ = text_.size();
  } else {
    line = text_.substr(pos_, eol - pos_);
    pos_ = eol + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return line;
}

Result<TouchedLines, GitError> parse_diff(std::string_view diff) {
  TouchedLinesBuilder touched;
  uint64_t counter = 0;
  // Whether the line before this one began with "--- ". Only directly after
  // such a line is a "+++" line the new-side header of a file; anywhere else
  // it is an added line whose text begins with "++" (a C "++i;"), and must be
  // counted like any other added line.
  bool after_old_header = false;

  DiffLines lines(diff);
  while (const std::optional<std::string_view> next = lines.next()) {
    const std::string_view line = *next;

    const bool is_new_header = after_old_header && line.starts_with("+++");
    after_old_header = line.starts_with("--- ");

    if (is_new_header) {
      SideHeader header = read_side_header(line, 'b');
      if (header.kind == SideHeader::Kind::File) {
        touched.switch_to(std::move(header.name));
        counter = 0;
      } else if (header.kind == SideHeader::Kind::NoFile) {
        touched.clear();  // a deleted file: nothing it gains
      }
      // A header we cannot read changes nothing.
    } else if (is_header_line(line)) {
      // "diff --git" neither clears the file nor resets the counter: only the
      // "+++" header of the next file does.
    } else if (line.starts_with("@@ ")) {
      if (const std::optional<uint64_t> start = hunk_start(line)) counter = *start;
    } else if (line.starts_with("+")) {
      if (touched.has_file() && counter > 0) touched.add(counter);
      ++counter;
    } else if (line.starts_with(" ")) {
      // A context line stands for one line of the new file, as the unified
      // diff format counts lines, so the next added line is one further down.
      ++counter;
    }
    // Removed lines, "\ No newline at end of file" and anything else: nothing.
  }
  return touched.take();
}

std::optional<Unquoted> unquote_c_style(std::string_view text) {
  static constexpr std::string_view ESCAPES = "abtnvfr\"\\";
  static constexpr std::string_view MEANINGS = "\a\b\t\n\v\f\r\"\\";
  if (!text.starts_with('"')) return std::nullopt;
  std::string name;
  size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') return Unquoted{std::move(name), text.substr(i + 1)};
    if (c != '\\') {
      name += c;
      ++i;
      continue;
    }
    if (i + 1 == text.size()) return std::nullopt;
    if (const size_t k = ESCAPES.find(text[i + 1]); k != std::string_view::npos) {
      name += MEANINGS[k];
      i += 2;
      continue;
    }
    // Three octal digits for one byte, at most \377.
    if (i + 3 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (size_t d = 1; d <= 3; ++d) {
      const char digit = text[i + d];
      if (digit < '0' || digit > '7') return std::nullopt;
      value = value * 8 + static_cast<unsigned>(digit - '0');
    }
    if (value > 0377) return std::nullopt;
    name += static_cast<char>(value);
    i += 4;
  }
  return std::nullopt;  // no closing quote
}

}  // namespace zandrel
