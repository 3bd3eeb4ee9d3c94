// The prose of a Markdown file: its text without the fenced code blocks and
// inline code spans, for a scan that does not read tags in code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zandrel {

// A part of one line that lies outside code: a view into the text, and the
// 1-based number of its line.
struct ProsePiece {
  uint64_t line = 0;
  std::string_view text;
};

// The non-empty parts of `text`, a whole Markdown file, that lie outside
// code, in text order; a line may give several. Lines end at "\n", one "\r"
// before it dropped. Code is:
//  - a fenced code block: from a line of at least three backticks or tildes,
//    indented by at most three spaces (a backtick fence's info string holding
//    no backtick), through the next line of the same character, at least as
//    many of them, indented by at most three spaces and followed by nothing
//    but blanks; an unclosed block runs to the end of the file. Both fence
//    lines are code.
//  - an inline code span: a run of backticks through the next run of the
//    same length in the same paragraph (lines up to a blank line, a fence or
//    an ATX heading, which is a paragraph of its own); a run with no such
//    partner is text. A backslash before a run outside code takes its first
//    backtick as text.
// Indented code blocks, fences inside block quotes and fences indented by
// more than three spaces (as in nested list items) are read as text. Never
// fails.
std::vector<ProsePiece> markdown_prose(std::string_view text);

}  // namespace zandrel
