// Checks the scanner's per-file step against the plain line-by-line scan on
// arbitrary texts: scan_file skips lines that cannot hold a tag and carries
// the comment state over them, which must never change the outcome. The
// first input byte picks the language, the rest is the file's text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "scan/scan.h"

namespace {

using namespace zandrel;

// Every region must be a view into the line, in left-to-right order.
void check_views(const std::vector<std::string_view>& regions, std::string_view line) {
  const char* previous_end = line.data();
  for (std::string_view region : regions) {
    ZANDREL_CHECK(region.data() >= previous_end &&
                      region.data() + region.size() <= line.data() + line.size(),
                  "region outside its line or out of order");
    previous_end = region.data() + region.size();
  }
}

ScanResult reference_scan(std::string_view text, Lang lang, const StageSet& stages) {
  ScanResult result;
  bool in_block = false;
  std::optional<std::string> in_triple;
  uint64_t line_no = 0;
  size_t start = 0;
  for (;;) {
    const size_t newline = text.find('\n', start);
    std::string_view line =
        text.substr(start, newline == std::string_view::npos ? newline : newline - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    std::vector<ValidTag> seen;
    bool reported = false;
    for (std::string_view region : regions) {
      for (std::string_view token : find_tag_tokens(region)) {
        const TagClass tag = classify_tag(token, stages);
        if (const ValidTag* valid = std::get_if<ValidTag>(&tag)) {
          bool dup = false;
          for (const ValidTag& s : seen) dup = dup || s == *valid;
          if (dup) continue;
          seen.push_back(*valid);
          result.hits.push_back(TagHit{valid->stage, valid->id, "f", line_no});
        } else if (!reported) {
          reported = true;
          result.parse_errors.push_back(TagParseError{"f", line_no});
        }
      }
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const StageSet stages = builtin_stage_set();
  constexpr Lang LANGS[] = {Lang::Rust, Lang::Cpp,  Lang::JsTs,  Lang::Python, Lang::Markdown,
                            Lang::Cmake, Lang::Yaml, Lang::Shell, Lang::Tla};
  const Lang lang = LANGS[data[0] % std::size(LANGS)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const ScanResult want = reference_scan(text, lang, stages);
  const ScanResult got = scan_file(text, lang, "f", stages);
  ZANDREL_CHECK(got.hits == want.hits, "scan_file hits differ from the line-by-line scan");
  ZANDREL_CHECK(got.parse_errors == want.parse_errors,
                "scan_file parse errors differ from the line-by-line scan");
  return 0;
}
