// Checks the scanner's per-file step against the plain line-by-line scan on
// arbitrary texts: scan_file skips lines that cannot hold a tag and carries
// the comment state over them, which must never change the outcome. The
// first input byte picks the language, the rest is the file's text. Markdown
// read without its code must find no hit the whole reading does not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "scan/reference_scan.h"
#include "zandrel/check.h"
#include "zandrel/scan.h"

using namespace zandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const StageSet stages = builtin_stage_set();
  constexpr Lang LANGS[] = {Lang::Rust,  Lang::Cpp,  Lang::JsTs,  Lang::Python, Lang::Markdown,
                            Lang::Cmake, Lang::Yaml, Lang::Shell, Lang::Tla};
  const Lang lang = LANGS[data[0] % std::size(LANGS)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const ScanResult want = reference_scan(text, lang, "f", stages);
  const ScanResult got = scan_file(text, lang, "f", stages);
  ZANDREL_CHECK(got.hits == want.hits, "scan_file hits differ from the line-by-line scan");
  ZANDREL_CHECK(got.parse_errors == want.parse_errors,
                "scan_file parse errors differ from the line-by-line scan");
  // Markdown read without its code finds a subset of what it finds whole
  // (but for an ignore marker in code, which then does not count).
  if (lang == Lang::Markdown && text.find(IGNORE_MARKER) == std::string_view::npos) {
    const ScanResult prose =
        scan_file(text, lang, "f", stages, TextRules{.markdown_code = MarkdownCode::Skip});
    for (const TagHit& hit : prose.hits) {
      ZANDREL_CHECK(std::find(got.hits.begin(), got.hits.end(), hit) != got.hits.end(),
                    "a hit outside code that the whole reading lacks");
    }
  }
  return 0;
}
