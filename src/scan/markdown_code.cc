#include "scan/markdown_code.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>

namespace zandrel {
namespace {

constexpr size_t NPOS = std::string_view::npos;

struct Line {
  std::string_view text;  // without its line end
  uint64_t number = 0;
};

// The opening line of a fenced code block: its character and its length.
struct Fence {
  char mark = 0;
  size_t length = 0;
};

// The number of leading spaces of `line` when it is at most three; NPOS
// otherwise.
size_t block_indent(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && i < 4 && line[i] == ' ') ++i;
  return i <= 3 ? i : NPOS;
}

// The end of the run of `mark` that starts at `from`.
size_t run_end(std::string_view line, size_t from, char mark) {
  while (from < line.size() && line[from] == mark) ++from;
  return from;
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t") == NPOS; }

std::optional<Fence> opening_fence(std::string_view line) {
  const size_t indent = block_indent(line);
  if (indent == NPOS || indent == line.size()) return std::nullopt;
  const char mark = line[indent];
  if (mark != '`' && mark != '~') return std::nullopt;
  const size_t end = run_end(line, indent, mark);
  if (end - indent < 3) return std::nullopt;
  // The info string of a backtick fence holds no backtick.
  if (mark == '`' && line.find('`', end) != NPOS) return std::nullopt;
  return Fence{mark, end - indent};
}

bool closes(std::string_view line, const Fence& fence) {
  const size_t indent = block_indent(line);
  if (indent == NPOS) return false;
  const size_t end = run_end(line, indent, fence.mark);
  return end - indent >= fence.length && is_blank(line.substr(end));
}

// "#" to "######" after at most three spaces, then a blank or the line end.
bool is_atx_heading(std::string_view line) {
  const size_t indent = block_indent(line);
  if (indent == NPOS) return false;
  const size_t end = run_end(line, indent, '#');
  const size_t level = end - indent;
  return level >= 1 && level <= 6 && (end == line.size() || line[end] == ' ' || line[end] == '\t');
}

// A run of backticks: the index of its line in the paragraph, where it
// starts and how many backticks it has.
struct Run {
  size_t line = 0;
  size_t start = 0;
  size_t length = 0;
};

// A code span, from its opening run through its closing one.
struct CodeSpan {
  size_t first_line = 0;
  size_t first_column = 0;
  size_t last_line = 0;
  size_t end_column = 0;  // just past the closing run
};

std::vector<Run> backtick_runs(std::span<const Line> lines) {
  std::vector<Run> runs;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string_view text = lines[k].text;
    for (size_t at = text.find('`'); at != NPOS;) {
      const size_t end = run_end(text, at, '`');
      runs.push_back(Run{k, at, end - at});
      at = text.find('`', end);
    }
  }
  return runs;
}

// The code spans of a paragraph, in order.
std::vector<CodeSpan> code_spans(std::span<const Line> lines) {
  const std::vector<Run> runs = backtick_runs(lines);
  std::vector<CodeSpan> spans;
  if (runs.size() < 2) return spans;
  // The runs of each length, by index, so that an opening run finds its
  // partner without looking at the runs in between.
  std::unordered_map<size_t, std::vector<size_t>> by_length;
  for (size_t i = 0; i < runs.size(); ++i) by_length[runs[i].length].push_back(i);

  size_t text_line = 0;  // where the text after the last span starts
  size_t text_column = 0;
  for (size_t i = 0; i < runs.size();) {
    Run open = runs[i];
    // A backslash outside code escapes the first backtick of the run.
    const std::string_view line = lines[open.line].text;
    const size_t floor = open.line == text_line ? text_column : 0;
    size_t slashes = 0;
    while (open.start - slashes > floor && line[open.start - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 1) {
      ++open.start;
      --open.length;
    }
    const auto partners = by_length.find(open.length);
    if (open.length == 0 || partners == by_length.end()) {
      ++i;
      continue;
    }
    const std::vector<size_t>& same = partners->second;
    const auto partner = std::upper_bound(same.begin(), same.end(), i);
    if (partner == same.end()) {
      ++i;
      continue;
    }
    const Run& close = runs[*partner];
    spans.push_back(CodeSpan{open.line, open.start, close.line, close.start + close.length});
    text_line = close.line;
    text_column = close.start + close.length;
    i = *partner + 1;
  }
  return spans;
}

// Appends to `out` the parts of the paragraph `lines` outside its code
// spans.
void add_paragraph_prose(std::span<const Line> lines, std::vector<ProsePiece>& out) {
  const std::vector<CodeSpan> spans = code_spans(lines);
  const auto add = [&out](const Line& line, size_t from, size_t to) {
    if (to > from) out.push_back(ProsePiece{line.number, line.text.substr(from, to - from)});
  };
  size_t next = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = lines[k];
    size_t column = 0;
    bool in_code = false;
    while (next < spans.size() && spans[next].first_line <= k) {
      const CodeSpan& span = spans[next];
      if (span.first_line == k) add(line, column, span.first_column);
      if (span.last_line > k) {
        in_code = true;  // the span goes on past this line
        break;
      }
      column = span.end_column;
      ++next;
    }
    if (!in_code) add(line, column, line.text.size());
  }
}

}  // namespace

std::vector<ProsePiece> markdown_prose(std::string_view text) {
  std::vector<ProsePiece> out;
  std::vector<Line> paragraph;
  const auto end_paragraph = [&] {
    add_paragraph_prose(paragraph, out);
    paragraph.clear();
  };
  std::optional<Fence> fence;
  uint64_t number = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == NPOS ? text.size() : newline;
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    start = end + 1;

    if (fence) {
      if (closes(line, *fence)) fence.reset();
      continue;
    }
    if ((fence = opening_fence(line))) {
      end_paragraph();
      continue;
    }
    if (is_blank(line)) {
      end_paragraph();
    } else if (is_atx_heading(line)) {
      end_paragraph();
      paragraph.push_back(Line{line, number});
      end_paragraph();
    } else {
      paragraph.push_back(Line{line, number});
    }
  }
  end_paragraph();
  return out;
}

}  // namespace zandrel
