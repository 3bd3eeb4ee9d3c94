// The one rule for repository text (ids, titles, paths, keys, values, URLs)
// written to a stream that people and CI logs read: nothing in it may drive
// a terminal, hide or reorder what a reader sees, break the line it stands
// in, or be taken for a CI workflow command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandrel {

// `text` with every character that the rule forbids shown as a visible
// escape:
//   - C0 controls (U+0000 to U+001F, tab and line feed included) and DEL as
//     "\x" and two lower-case hex digits ("\x1b", "\x0a"), and every byte
//     that is not part of well-formed UTF-8 the same way ("\xff");
//   - C1 controls (U+0080 to U+009F), the bidirectional controls (U+061C,
//     U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and
//     paragraph separators (U+2028, U+2029) as "\u" and four lower-case hex
//     digits ("\u009b", "\u202e");
//   - the first ":" of a "::" that opens the text, after any White_Space, as
//     "\x3a", so that a line the text starts is no workflow command;
//   - the second "#" of "##[" and of "##vso[" (any case) as "\x23", the
//     other way a CI runner takes a line for a command.
// Everything else, backslashes included, stays as it is, so text with none
// of these comes back unchanged. Cannot fail.
std::string stream_text(std::string_view text);

// As `stream_text`, except that line feeds and carriage returns stay as they
// are: for text that a later step escapes in its own way, such as the
// message of a workflow command ("%0A", "%0D"). Cannot fail.
std::string stream_text_keeping_line_breaks(std::string_view text);

// Where the "::" that opens `text` after White_Space starts, or npos when
// there is none: a line that begins so is a CI workflow command.
size_t leading_command_mark(std::string_view text);

// True when text[i] is the second "#" of "##[" or of "##vso[" (any case),
// which a CI runner takes for a command wherever it stands in a line.
bool is_command_hash(std::string_view text, size_t i);

// True when `stream_text` returns `text` unchanged; quicker than comparing.
bool is_stream_safe(std::string_view text);

}  // namespace zandrel
