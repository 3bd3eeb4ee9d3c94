// The glob language of the manifest's exclude patterns: "?", "*", "**" as a
// whole path component, and bracket classes ("[a-z]", "[!abc]"). Patterns are
// compiled once and matched against whole repository-relative paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// A compiled exclude pattern. Matching is anchored at both ends,
// case-sensitive, and takes time polynomial in the lengths of pattern and
// path (no exponential backtracking).
class Glob {
 public:
  // Compiles `pattern`. Returns nothing when the pattern is malformed: three
  // or more "*" in a row, a "**" that is not a whole path component, or a "["
  // that does not open a complete class.
  static std::optional<Glob> compile(std::string_view pattern);

  // True when the whole of `path` (a "/"-separated relative path) matches.
  bool matches(std::string_view path) const;

  const std::string& pattern() const { return pattern_; }

  // One element of a compiled pattern; public only so that the matcher's
  // helpers can see it.
  struct Element {
    enum class Kind { Literal, AnyChar, AnyRun, AnyComponents, Class };
    Kind kind = Kind::Literal;
    char32_t literal = 0;                                // Literal
    bool negated = false;                                // Class
    std::vector<std::pair<char32_t, char32_t>> ranges;   // Class: inclusive ranges
  };

 private:
  Glob() = default;
  std::string pattern_;
  std::vector<Element> elements_;
};

}  // namespace zandrel
