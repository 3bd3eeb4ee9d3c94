// The diff reader's own line-level helpers: splitting a diff text into
// lines, git's C-quoted names, and the "+++ "/"--- " file headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// The lines of a diff text in order, each without its line feed and without
// a carriage return before that line feed (a last line with no line feed
// keeps a carriage return it ends with). Views into the text, which must
// outlive the reader.
class DiffLines {
 public:
  explicit DiffLines(std::string_view text) : text_(text) {}

  // The next line, or nothing once the text is used up.
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Reads a C-quoted name at the start of `text` as git writes one, such as
// "q\"uote.rs" or "caf\303\251.rs": returns the unescaped bytes and the rest
// of `text` after the closing quote. Nothing when `text` does not begin with
// a double quote, has no closing quote, or holds an escape git does not
// write (an octal escape above \377 included).
struct Unquoted {
  std::string name;
  std::string_view rest;
};
std::optional<Unquoted> unquote_c_style(std::string_view text);

// What a file header line says: "+++ " for the new side, "--- " for the old.
struct SideHeader {
  enum class Kind {
    File,     // names the file `name`
    NoFile,   // names no file: /dev/null, or a quoted name read badly
    Foreign,  // a header we cannot read
  };
  Kind kind = Kind::Foreign;
  std::string name;
};

// Reads a "+++ " or "--- " header by the rules `parse_diff` gives, with
// `side` ('b' for new, 'a' for old) as the letter before the name's "/".
// Any other line, or a header without that letter, is Foreign. Cannot fail.
SideHeader read_side_header(std::string_view line, char side);

}  // namespace zandrel
