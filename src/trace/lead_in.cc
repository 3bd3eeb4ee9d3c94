/*
 * Walks a text line by line, blanks out the comments and judges what is left, so that a line with
 * only a comment looks like an empty one. Open comments or triple-quoted strings and the unclosed
 * brackets of a decorator carry over to the next line, so the lines have to be visited in order.
 */
#include "trace/lead_in.h"

#include <optional>
#include <string>

#include "common/text.h"
#include "zandrel/regions.h"

namespace zandrel {
namespace {

// `line` with its comment regions (views into it) blanked out.
std::string code_of(std::string_view line, const std::vector<std::string_view>& regions) {
  // Each region gives way to as many spaces, so the offsets of the later regions, measured in the
  // original line, still hold.
  std::string code(line);
  for (std::string_view region : regions) {
    const size_t at = static_cast<size_t>(region.data() - line.data());
    code.replace(at, region.size(), region.size(), ' ');
  }
  return code;
}

// How many brackets `code` leaves open (negative when it closes more).
int bracket_balance(std::string_view code) {
  int balance = 0;
  for (char c : code) {
    if (c == '(' || c == '[' || c == '{') ++balance;
    if (c == ')' || c == ']' || c == '}') --balance;
  }
  return balance;
}

}  // namespace

std::vector<bool> lead_in_lines(std::string_view text, Lang lang) {
  std::vector<bool> quiet;
  bool in_block = false;
  std::optional<std::string> in_triple;
  int open_brackets = 0;  // of a decorator or attribute still running on
  size_t start = 0;
  // A final newline starts no further line: "a\n" gives one flag, and an empty text gives none.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;

    std::string code;
    if (lang == Lang::Python) {
      PythonRegions regions = python_regions(line, in_triple);
      in_triple = std::move(regions.in_triple);
      code = code_of(line, regions.regions);
    } else {
      const CommentRegions regions = comment_regions(line, lang, in_block);
      in_block = regions.in_block;
      code = code_of(line, regions.regions);
    }
    const std::string_view trimmed = trim_white_space(code);
    // A line inside open brackets is quiet whatever it holds, and so is the one that closes them:
    // "@p(" leaves 1 open, a following ")" brings the count to 0, and the line after that is
    // judged afresh.
    if (open_brackets > 0) {
      open_brackets += bracket_balance(trimmed);
      quiet.push_back(true);
      continue;
    }
    const bool marked =
        trimmed.starts_with('@') || trimmed.starts_with("#[") || trimmed.starts_with("[[");
    if (marked) open_brackets = bracket_balance(trimmed);
    quiet.push_back(trimmed.empty() || marked);
  }
  return quiet;
}

}  // namespace zandrel
