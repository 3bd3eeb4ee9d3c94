#include "zandrel/regions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "scan/byte_search.h"
#include "scan/region_state.h"
#include "zandrel/check.h"

namespace zandrel {
namespace {

// The C-like rule: "//" and "/* */" comments, double-quoted strings skipped.
// [impl->ZR-SCAN-C-001]
CommentRegions c_like_regions(std::string_view line, bool in_block) {
  CommentRegions out;
  const size_t n = line.size();
  size_t i = 0;
  size_t block_start = 0;
  bool in_string = false;
  while (i < n) {
    if (in_block) {
      const size_t close = line.find("*/", i);
      if (close == std::string_view::npos) break;
      out.regions.push_back(line.substr(block_start, close + 2 - block_start));
      in_block = false;
      i = close + 2;
    } else if (in_string) {
      const char c = line[i];
      if (c == '\\' && i + 1 < n) {
        i += 2;
      } else {
        if (c == '"') in_string = false;
        ++i;
      }
    } else {
      const char c = line[i];
      if (c == '/' && i + 1 < n && line[i + 1] == '/') {
        out.regions.push_back(line.substr(i));
        i = n;
      } else if (c == '/' && i + 1 < n && line[i + 1] == '*') {
        block_start = i;
        in_block = true;
        i += 2;
      } else {
        if (c == '"') in_string = true;
        ++i;
      }
    }
  }
  if (in_block) out.regions.push_back(line.substr(block_start));
  out.in_block = in_block;
  return out;
}

// From the first `marker` to the end of the line.
std::vector<std::string_view> marker_region(std::string_view line, std::string_view marker) {
  const size_t at = line.find(marker);
  if (at == std::string_view::npos) return {};
  return {line.substr(at)};
}

std::string_view triple_of(char quote) { return quote == '"' ? "\"\"\"" : "'''"; }

}  // namespace

// [impl->ZR-SCAN-HASH-001]
// [impl->ZR-SCAN-MARKDOWN-001]
// [impl->ZR-SCAN-TLA-001]
CommentRegions comment_regions(std::string_view line, Lang lang, bool in_block) {
  switch (lang) {
    case Lang::Rust:
    case Lang::Cpp:
    case Lang::JsTs:
      return c_like_regions(line, in_block);
    case Lang::Markdown:
      return CommentRegions{{line}, in_block};
    case Lang::Tla:
      return CommentRegions{marker_region(line, "\\*"), in_block};
    case Lang::Python:
    case Lang::Cmake:
    case Lang::Yaml:
    case Lang::Shell:
      return CommentRegions{marker_region(line, "#"), in_block};
  }
  fatal_invariant("unknown Lang value", __FILE__, __LINE__);
}

// [impl->ZR-SCAN-PYTHON-001]
PythonRegions python_regions(std::string_view line, const std::optional<std::string>& in_triple) {
  PythonRegions out;
  out.in_triple = in_triple;
  const size_t n = line.size();
  size_t i = 0;
  while (i <= n) {
    if (out.in_triple) {
      const size_t close = line.find(*out.in_triple, i);
      if (close == std::string_view::npos) {
        out.regions.push_back(line.substr(i));
        return out;
      }
      const size_t end = close + out.in_triple->size();
      out.regions.push_back(line.substr(i, end - i));
      out.in_triple.reset();
      i = end;
      continue;
    }
    // The earliest of "#", """ and ''' (they cannot start at the same byte).
    const size_t hash = line.find('#', i);
    const size_t dq = line.find("\"\"\"", i);
    const size_t sq = line.find("'''", i);
    const size_t first = std::min({hash, dq, sq});
    if (first == std::string_view::npos) return out;
    if (first == hash) {
      out.regions.push_back(line.substr(hash));
      return out;
    }
    const std::string_view delimiter = triple_of(line[first]);
    const size_t close = line.find(delimiter, first + 3);
    if (close == std::string_view::npos) {
      out.regions.push_back(line.substr(first));
      out.in_triple = std::string(delimiter);
      return out;
    }
    out.regions.push_back(line.substr(first, close + 3 - first));
    i = close + 3;
  }
  return out;
}

bool carry_block_state(std::string_view lines, bool in_block) {
  const char* const data = lines.data();
  const size_t n = lines.size();
  size_t i = 0;
  while (i < n) {
    if (in_block) {
      // "*/" cannot straddle a line end, so one search over many lines finds
      // the same close as a line-by-line search would.
      const size_t close = find_pair(data, i, n, '*', '/');
      if (close == n) return true;
      in_block = false;
      i = close + 2;
      continue;
    }
    // Code mode: only "/" and a double quote matter; line ends do not.
    i = find_any_of(data, i, n, '/', '"', '/');
    if (i == n) break;
    if (data[i] == '"') {
      // A string ends at its closing quote or at the end of its line; an
      // escape never swallows the line end.
      ++i;
      for (;;) {
        i = find_any_of(data, i, n, '"', '\\', '\n');
        if (i == n) break;
        if (data[i] != '\\') {
          ++i;
          break;
        }
        i += (i + 1 < n && data[i + 1] != '\n') ? 2 : 1;
      }
      continue;
    }
    if (i + 1 < n && data[i + 1] == '/') {
      const size_t newline = lines.find('\n', i);
      if (newline == std::string_view::npos) break;
      i = newline + 1;
    } else if (i + 1 < n && data[i + 1] == '*') {
      in_block = true;
      i += 2;
    } else {
      ++i;
    }
  }
  return in_block;
}

char carry_triple_state(std::string_view lines, char open_quote) {
  const char* const data = lines.data();
  const size_t n = lines.size();
  size_t i = 0;
  while (i < n) {
    if (open_quote != 0) {
      // A delimiter holds no line end, so the first one in the remaining text
      // is the one the line-by-line rule would meet.
      size_t close = find_pair(data, i, n, open_quote, open_quote);
      while (close + 2 < n && data[close + 2] != open_quote) {
        close = find_pair(data, close + 1, n, open_quote, open_quote);
      }
      if (close + 2 >= n) return open_quote;
      open_quote = 0;
      i = close + 3;
      continue;
    }
    // A lone quote changes nothing: only "#" and the start of a triple do.
    i = find_byte_or_double(data, i, n, '#', '"', '\'');
    if (i == n) break;
    const char c = data[i];
    if (c == '#') {
      const size_t newline = lines.find('\n', i);
      if (newline == std::string_view::npos) break;
      i = newline + 1;
    } else if (i + 2 < n && data[i + 1] == c && data[i + 2] == c) {
      open_quote = c;
      i += 3;
    } else {
      ++i;
    }
  }
  return open_quote;
}

}  // namespace zandrel
