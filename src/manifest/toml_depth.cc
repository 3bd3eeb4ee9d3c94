#include "manifest/toml_depth.h"

#include <vector>

namespace zandrel {
namespace {

class DepthScanner {
 public:
  DepthScanner(std::string_view text, size_t limit) : text_(text), limit_(limit) {}

  std::optional<size_t> run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      switch (c) {
        case '\n':
          end_line();
          ++pos_;
          continue;
        case ' ':
        case '\t':
        case '\r':
          ++pos_;
          continue;
        case '#':
          while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
          continue;
        case '"':
        case '\'':
          skip_string(c);
          line_start_ = false;
          continue;
        case '[':
          if (line_start_ && open_.empty()) {
            // A table header: its own components replace the previous ones.
            in_header_ = true;
            header_dots_ = 0;
            header_is_array_ = peek(1) == '[';
            if (header_is_array_) ++pos_;
          } else if (!in_header_) {
            open_level();
          }
          break;
        case '{':
          open_level();
          break;
        case ']':
          if (in_header_) {
            in_header_ = false;
            // The header's components, plus the element of an array of tables.
            header_levels_ = header_dots_ + 1 + (header_is_array_ ? 1 : 0);
            if (peek(1) == ']') ++pos_;
          } else {
            close_level();
          }
          break;
        case '}':
          close_level();
          break;
        case ',':
          if (!open_.empty()) {
            // The next element or key starts afresh at this level.
            open_sum_ -= open_.back();
            open_.back() = 0;
          }
          break;
        case '.':
          if (in_header_) {
            ++header_dots_;
          } else if (open_.empty()) {
            ++statement_dots_;
          } else {
            ++open_.back();
            ++open_sum_;
          }
          break;
        default:
          break;
      }
      line_start_ = false;
      ++pos_;
      if (estimate() > limit_) return line_;
    }
    return std::nullopt;
  }

 private:
  char peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  bool at(std::string_view token) const {
    return pos_ < text_.size() && text_.substr(pos_, token.size()) == token;
  }

  size_t estimate() const {
    // The root table, then the header's levels (or the header being read),
    // the components of the current key, and the open brackets.
    if (in_header_) return 1 + header_dots_ + 2;
    return 1 + header_levels_ + statement_dots_ + 1 + open_sum_;
  }

  // An open bracket counts as itself plus the components of one key.
  void open_level() {
    open_.push_back(0);
    open_sum_ += 2;
  }

  void close_level() {
    if (open_.empty()) return;
    open_sum_ -= open_.back() + 2;
    open_.pop_back();
  }

  void end_line() {
    ++line_;
    in_header_ = false;
    if (open_.empty()) {
      statement_dots_ = 0;
      line_start_ = true;
    }
  }

  // Skips the string that opens at pos_ with `quote`. Basic strings know
  // escapes; literal strings do not. Single-line strings stop at a line end
  // (an unterminated string is the reader's to report).
  void skip_string(char quote) {
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    const bool escapes = quote == '"';
    if (at(triple)) {
      pos_ += 3;
      while (pos_ < text_.size()) {
        if (escapes && text_[pos_] == '\\') {
          if (peek(1) == '\n') ++line_;
          pos_ += 2;
        } else if (at(triple)) {
          pos_ += 3;
          // Up to two more quotes belong to the content before the closing.
          for (int extra = 0; extra < 2 && pos_ < text_.size() && text_[pos_] == quote; ++extra) {
            ++pos_;
          }
          return;
        } else {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
      }
      return;
    }
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n') {
      if (escapes && text_[pos_] == '\\' && peek(1) != '\n') {
        pos_ += 2;
      } else if (text_[pos_] == quote) {
        ++pos_;
        return;
      } else {
        ++pos_;
      }
    }
  }

  std::string_view text_;
  size_t limit_;
  size_t pos_ = 0;
  size_t line_ = 1;
  bool line_start_ = true;
  bool in_header_ = false;
  bool header_is_array_ = false;
  size_t header_dots_ = 0;     // dots of the header being read
  size_t header_levels_ = 0;   // levels of the last complete header
  size_t statement_dots_ = 0;  // dots of the current top-level key/value line
  std::vector<size_t> open_;   // per open "[" or "{": dots of its current entry
  size_t open_sum_ = 0;        // sum over open_ of (dots + 2)
};

}  // namespace

std::optional<size_t> line_past_nesting_limit(std::string_view text, size_t limit) {
  return DepthScanner(text, limit).run();
}

}  // namespace zandrel
