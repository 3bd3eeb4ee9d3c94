// The glob language of the manifest's exclude patterns: "?", "*", "**" as a
// whole path component, and bracket classes ("[a-z]", "[!abc]"). Patterns are
// compiled once and matched against whole repository-relative paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel {

// A compiled exclude pattern. Matching is anchored at both ends,
// case-sensitive, and takes time proportional to the product of the lengths
// of pattern and path (no backtracking), and never more than the square of
// the path's length however long the pattern: wildcards in a row are
// compiled into one, and a bracket class is searched, not scanned.
//
// Characters are Unicode code points of the UTF-8 text; a byte that does not
// start a valid UTF-8 sequence counts as one character of its own, equal only
// to the same byte. The path separator is "/".
class Glob {
 public:
  // Compiles `pattern`. Returns nothing when the pattern is malformed: three
  // or more "*" in a row, a "**" that is not a whole path component, or a "["
  // that does not open a complete class. A complete class is "[" or "[!",
  // then at least one member, then "]"; the first member may be "]" itself.
  // Inside a class every character is a member, so "[*]" and "[[]" are
  // ordinary classes.
  static std::optional<Glob> compile(std::string_view pattern);

  // True when the whole of `path` (a "/"-separated relative path) matches.
  // "?" and "*" match "/" like any other character; a "**" component matches
  // any number of whole components, none included ("a/**/b" matches "a/b").
  bool matches(std::string_view path) const;

  // The same answer as `matches`, always found by the general matcher and
  // never by the byte comparison that serves the common shapes; there so
  // that tests and fuzzing can hold the two against each other.
  bool matches_general(std::string_view path) const;

  const std::string& pattern() const { return pattern_; }

  // One element of a compiled pattern; public only so that the matcher's
  // helpers can see it.
  struct Element {
    enum class Kind {
      Literal,        // the character `literal`
      AnyChar,        // "?": any one character
      AnyRun,         // "*", a trailing "/**" component, or "**" alone: any run
      AnyComponents,  // "**/": nothing, or any run that ends with "/"
      Class,          // a bracket class
    };
    Kind kind = Kind::Literal;
    char32_t literal = 0;                               // Literal
    bool negated = false;                               // Class
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class: inclusive, sorted, disjoint
  };

 private:
  // What comes before the literal text of a pattern of the simple shape.
  enum class Lead { None, AnyRun, AnyComponents };

  Glob() = default;
  // Recognises a pattern made of a literal text with at most a wildcard
  // before it and a "*" after it ("**/*.pyc", "**/cache/**", "vendor/**"),
  // where a byte comparison gives the general matcher's answer.
  void find_simple_shape();

  std::string pattern_;
  std::vector<Element> elements_;
  // The simple shape, when `simple_` holds: lead_, then literal_ as bytes,
  // then any run when `any_tail_`.
  bool simple_ = false;
  Lead lead_ = Lead::None;
  bool any_tail_ = false;
  std::string literal_;
  std::string slash_literal_;  // "/" followed by literal_
  std::string required_;       // bytes every matching path holds, in one piece
};

// For a pattern that leaves out everything below the directories it names,
// the pattern of those directories: "vendor" for "vendor/**", "build*" for
// "build*/*" (a "*" runs over "/" too). Every path below a directory that
// the result matches is matched by `pattern`, so a walk need not enter such
// a directory. Nothing for a pattern of any other form, or a malformed one.
std::optional<Glob> compile_directory_pattern(std::string_view pattern);

}  // namespace zandrel
