#include "common/glob.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace zandrel {
namespace {

// Characters that are not valid UTF-8 are numbered above every code point,
// one per byte, so that they equal only themselves.
constexpr char32_t INVALID_BYTE_BASE = 0x110000;

constexpr char32_t SEPARATOR = U'/';

// The characters of `text`: its code points, with each byte of an ill-formed
// sequence as a character of its own.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> units;
  units.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t i = 0;
  while (i < length) {
    const int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      units.push_back(INVALID_BYTE_BASE + bytes[start]);
      i = start + 1;
    } else {
      units.push_back(static_cast<char32_t>(c));
    }
  }
  return units;
}

// The UTF-8 bytes of the longest run of literal characters in `elements`:
// every path the pattern matches holds them, in one piece.
std::string longest_literal_run(const std::vector<Glob::Element>& elements) {
  std::string longest;
  std::string run;
  for (const Glob::Element& element : elements) {
    if (element.kind != Glob::Element::Kind::Literal) {
      run.clear();
      continue;
    }
    const char32_t c = element.literal;
    if (c >= INVALID_BYTE_BASE) {
      run += static_cast<char>(c - INVALID_BYTE_BASE);
    } else {
      uint8_t bytes[U8_MAX_LENGTH];
      int32_t length = 0;
      U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
      run.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    if (run.size() > longest.size()) longest = run;
  }
  return longest;
}

// Ranges are sorted and disjoint (see `tidy_ranges`), so a binary search
// finds the one that could hold `c`.
bool class_contains(const Glob::Element& element, char32_t c) {
  const auto it = std::upper_bound(element.ranges.begin(), element.ranges.end(), c,
                                   [](char32_t value, const std::pair<char32_t, char32_t>& range) {
                                     return value < range.first;
                                   });
  const bool member = it != element.ranges.begin() && c <= std::prev(it)->second;
  return member != element.negated;
}

// Sorts a class's ranges and merges those that overlap or touch, dropping
// reversed ones ("[z-a]" holds nothing), so that a class costs a binary
// search however many members it lists.
void tidy_ranges(std::vector<std::pair<char32_t, char32_t>>& ranges) {
  std::erase_if(ranges, [](const auto& range) { return range.first > range.second; });
  std::sort(ranges.begin(), ranges.end());
  size_t kept = 0;
  for (const auto& range : ranges) {
    if (kept > 0 && range.first <= ranges[kept - 1].second + 1) {
      ranges[kept - 1].second = std::max(ranges[kept - 1].second, range.second);
    } else {
      ranges[kept++] = range;
    }
  }
  ranges.resize(kept);
}

bool is_wildcard_run(const Glob::Element& element) {
  return element.kind == Glob::Element::Kind::AnyRun ||
         element.kind == Glob::Element::Kind::AnyComponents;
}

// Reads the class whose "[" is at units[open]. Returns the element and the
// position just past its "]", or nothing when the class is not complete.
std::optional<std::pair<Glob::Element, size_t>> read_class(const std::vector<char32_t>& units,
                                                           size_t open) {
  Glob::Element element;
  element.kind = Glob::Element::Kind::Class;
  size_t k = open + 1;
  if (k < units.size() && units[k] == U'!') {
    element.negated = true;
    ++k;
  }
  bool first = true;
  while (k < units.size()) {
    // The first member is taken as it is, even when it is "]".
    if (!first && units[k] == U']') {
      tidy_ranges(element.ranges);
      return std::pair{std::move(element), k + 1};
    }
    first = false;
    const char32_t low = units[k];
    if (k + 2 < units.size() && units[k + 1] == U'-' && units[k + 2] != U']') {
      element.ranges.emplace_back(low, units[k + 2]);
      k += 3;
    } else {
      element.ranges.emplace_back(low, low);
      k += 1;
    }
  }
  return std::nullopt;
}

// The star rules hold for the pattern's text as written, bracket classes
// included: three or more "*" in a row, or a "**" that is not a whole path
// component, make the pattern malformed wherever they stand.
bool breaks_star_rules(const std::vector<char32_t>& units) {
  size_t i = 0;
  while (i < units.size()) {
    if (units[i] != U'*') {
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < units.size() && units[i + run] == U'*') ++run;
    if (run >= 3) return true;
    if (run == 2) {
      const bool starts_component = i == 0 || units[i - 1] == SEPARATOR;
      const bool ends_component = i + 2 == units.size() || units[i + 2] == SEPARATOR;
      if (!starts_component || !ends_component) return true;
    }
    i += run;
  }
  return false;
}

}  // namespace

std::optional<Glob> Glob::compile(std::string_view pattern) {
  const std::vector<char32_t> units = decode(pattern);
  if (breaks_star_rules(units)) return std::nullopt;
  Glob glob;
  glob.pattern_ = std::string(pattern);
  size_t i = 0;
  while (i < units.size()) {
    const char32_t c = units[i];
    if (c == U'*') {
      // Runs of three and stray "**" were refused above.
      const bool pair = i + 1 < units.size() && units[i + 1] == U'*';
      Element element;
      if (!pair) {
        element.kind = Element::Kind::AnyRun;
        i += 1;
      } else {
        if (i + 2 == units.size()) {
          // A last "**" component covers everything after the separator.
          element.kind = Element::Kind::AnyRun;
          i += 2;
        } else {
          // "**/" together: zero or more whole components with their separators.
          element.kind = Element::Kind::AnyComponents;
          i += 3;
        }
      }
      // Wildcards in a row match what the widest of them matches ("**/*"
      // is "*", "**/**/" is "**/"): one element stands for them all, so
      // that no pattern, however long, makes a match cost more than the
      // square of the path's length.
      if (!glob.elements_.empty() && is_wildcard_run(glob.elements_.back())) {
        if (element.kind == Element::Kind::AnyRun) glob.elements_.back().kind = element.kind;
      } else {
        glob.elements_.push_back(std::move(element));
      }
    } else if (c == U'?') {
      Element element;
      element.kind = Element::Kind::AnyChar;
      glob.elements_.push_back(std::move(element));
      i += 1;
    } else if (c == U'[') {
      auto read = read_class(units, i);
      if (!read) return std::nullopt;
      glob.elements_.push_back(std::move(read->first));
      i = read->second;
    } else {
      Element element;
      element.kind = Element::Kind::Literal;
      element.literal = c;
      glob.elements_.push_back(std::move(element));
      i += 1;
    }
  }
  glob.find_simple_shape();
  glob.required_ = longest_literal_run(glob.elements_);
  return glob;
}

void Glob::find_simple_shape() {
  size_t k = 0;
  Lead lead = Lead::None;
  if (k < elements_.size() && elements_[k].kind == Element::Kind::AnyRun) {
    lead = Lead::AnyRun;
    ++k;
  } else if (k < elements_.size() && elements_[k].kind == Element::Kind::AnyComponents) {
    lead = Lead::AnyComponents;
    ++k;
  }
  const size_t first_literal = k;
  while (k < elements_.size() && elements_[k].kind == Element::Kind::Literal) ++k;
  const size_t end_literal = k;
  const bool any_tail = k < elements_.size() && elements_[k].kind == Element::Kind::AnyRun;
  if (any_tail) ++k;
  if (k != elements_.size()) return;

  // Bytes equal where characters are equal only at character boundaries.
  // After a "/" (an ASCII byte) is one; so is a byte that cannot continue a
  // sequence, which is what a leading run relies on. A trailing run needs
  // the text to end on a whole character: a lone byte such as "\xC3" would
  // otherwise take in a continuation byte that follows it in the path.
  if (end_literal > first_literal) {
    const char32_t first = elements_[first_literal].literal;
    const char32_t last = elements_[end_literal - 1].literal;
    const bool first_continues =
        first >= INVALID_BYTE_BASE + 0x80 && first < INVALID_BYTE_BASE + 0xC0;
    if (lead == Lead::AnyRun && first_continues) return;
    if (any_tail && last >= INVALID_BYTE_BASE) return;
  }

  std::string literal;
  for (size_t e = first_literal; e < end_literal; ++e) {
    const char32_t c = elements_[e].literal;
    if (c >= INVALID_BYTE_BASE) {
      literal += static_cast<char>(c - INVALID_BYTE_BASE);
      continue;
    }
    uint8_t bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    literal.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  simple_ = true;
  lead_ = lead;
  any_tail_ = any_tail;
  slash_literal_ = "/" + literal;
  literal_ = std::move(literal);
}

bool Glob::matches(std::string_view path) const {
  if (!simple_) return matches_general(path);
  switch (lead_) {
    case Lead::None:
      return any_tail_ ? path.starts_with(literal_) : path == literal_;
    case Lead::AnyRun:
      return any_tail_ ? path.find(literal_) != std::string_view::npos : path.ends_with(literal_);
    case Lead::AnyComponents:
      // Nothing, or whole components ending in "/", then the text.
      if (any_tail_) {
        return path.starts_with(literal_) || path.find(slash_literal_) != std::string_view::npos;
      }
      return path == literal_ || path.ends_with(slash_literal_);
  }
  return matches_general(path);
}

bool Glob::matches_general(std::string_view path) const {
  // Most paths lack a literal part of the pattern; they are turned away
  // without decoding them.
  if (path.find(required_) == std::string_view::npos) return false;
  const std::vector<char32_t> units = decode(path);
  const size_t n = units.size();
  // reach[i]: the elements handled so far can match exactly the first i
  // characters of the path. One row per element, so the time is
  // O(elements * characters) whatever the pattern.
  std::vector<char> reach(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  reach[0] = 1;
  for (const Element& element : elements_) {
    bool any = false;
    switch (element.kind) {
      case Element::Kind::Literal:
      case Element::Kind::AnyChar:
      case Element::Kind::Class:
        next[0] = 0;
        for (size_t i = 0; i < n; ++i) {
          bool step = reach[i] != 0;
          if (step && element.kind == Element::Kind::Literal) step = units[i] == element.literal;
          if (step && element.kind == Element::Kind::Class)
            step = class_contains(element, units[i]);
          next[i + 1] = step ? 1 : 0;
          any = any || step;
        }
        break;
      case Element::Kind::AnyRun: {
        bool seen = false;
        for (size_t j = 0; j <= n; ++j) {
          seen = seen || reach[j] != 0;
          next[j] = seen ? 1 : 0;
        }
        any = seen;
        break;
      }
      case Element::Kind::AnyComponents: {
        // Empty, or a run from a reachable start that ends just after a "/".
        bool seen_before = false;  // some reach[i] with i < j
        for (size_t j = 0; j <= n; ++j) {
          const bool via_run = j > 0 && seen_before && units[j - 1] == SEPARATOR;
          next[j] = (reach[j] != 0 || via_run) ? 1 : 0;
          any = any || next[j] != 0;
          seen_before = seen_before || reach[j] != 0;
        }
        break;
      }
    }
    if (!any) return false;
    reach.swap(next);
  }
  return reach[n] != 0;
}

std::optional<Glob> compile_directory_pattern(std::string_view pattern) {
  // A last "/*" or "/**" is a literal "/" and a run of anything: a class
  // holding the "/" would need a "]" after it.
  std::string_view directories;
  if (pattern.ends_with("/**")) {
    directories = pattern.substr(0, pattern.size() - 3);
  } else if (pattern.ends_with("/*")) {
    directories = pattern.substr(0, pattern.size() - 2);
  } else {
    return std::nullopt;
  }
  if (!Glob::compile(pattern)) return std::nullopt;
  return Glob::compile(directories);
}

}  // namespace zandrel
