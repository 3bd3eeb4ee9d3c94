// The scan of one file done the plain way, for checking the scanner's fast
// path in tests and in the fuzz target.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/check.h"
#include "zandrel/scan.h"

namespace zandrel {

// Every region must be a view into the line, in left-to-right order.
inline void check_views(const std::vector<std::string_view>& regions, std::string_view line) {
  const char* previous_end = line.data();
  for (std::string_view region : regions) {
    ZANDREL_CHECK(
        region.data() >= previous_end && region.data() + region.size() <= line.data() + line.size(),
        "region outside its line or out of order");
    previous_end = region.data() + region.size();
  }
}

// The scan of one file done the plain way: every line, every region, every
// token. scan_file skips lines that cannot hold a tag; it must agree with
// this on every input.
inline ScanResult reference_scan(std::string_view text, Lang lang, std::string_view path,
                                 const StageSet& stages) {
  ScanResult result;
  bool in_block = false;
  std::optional<std::string> in_triple;
  uint64_t line_no = 0;
  size_t start = 0;
  for (;;) {
    const size_t newline = text.find('\n', start);
    std::string_view line = text.substr(
        start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++line_no;
    std::vector<std::string_view> regions;
    if (lang == Lang::Python) {
      PythonRegions got = python_regions(line, in_triple);
      regions = got.regions;
      in_triple = got.in_triple;
    } else {
      CommentRegions got = comment_regions(line, lang, in_block);
      regions = got.regions;
      in_block = got.in_block;
    }
    check_views(regions, line);
    // A line whose comment holds the ignore marker gives nothing.
    if (std::any_of(regions.begin(), regions.end(), [](std::string_view region) {
          return region.find(IGNORE_MARKER) != std::string_view::npos;
        })) {
      regions.clear();
    }
    std::vector<ValidTag> seen;
    bool error_reported = false;
    for (std::string_view region : regions) {
      for (std::string_view token : find_tag_tokens(region)) {
        const TagClass tag = classify_tag(token, stages);
        if (const ValidTag* valid = std::get_if<ValidTag>(&tag)) {
          if (std::find(seen.begin(), seen.end(), *valid) != seen.end()) continue;
          seen.push_back(*valid);
          result.hits.push_back(TagHit{valid->stage, valid->id, std::string(path), line_no});
        } else if (!error_reported) {
          error_reported = true;
          result.parse_errors.push_back(TagParseError{std::string(path), line_no});
        }
      }
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return result;
}

}  // namespace zandrel
