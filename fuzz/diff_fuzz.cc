// Feeds arbitrary bytes to the unified diff reader: it must never fail, and
// every file it names holds 1-based lines in sorted, maximal runs whose
// count is the size of the set. Quoted names may hold any byte, a line feed
// included, but always read as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "zandrel/check.h"
#include "zandrel/git_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = zandrel::parse_diff(text);
  ZANDREL_CHECK(result.ok(), "parse_diff reported an error");
  for (const auto& [path, lines] : result.value()) {
    ZANDREL_CHECK(!lines.empty(), "a file without touched lines is in the map");
    ZANDREL_CHECK(*lines.begin() >= 1, "line 0 recorded");
    uint64_t count = 0;
    const zandrel::LineSet::Run* previous = nullptr;
    for (const zandrel::LineSet::Run& run : lines.runs()) {
      ZANDREL_CHECK(run.first <= run.last, "a run ends before it begins");
      ZANDREL_CHECK(previous == nullptr || previous->last + 1 < run.first,
                    "runs out of order, overlapping or adjacent");
      count += run.last - run.first + 1;
      previous = &run;
    }
    ZANDREL_CHECK(count == lines.size(), "the size is not the count of the runs' lines");
    for (const uint64_t line : lines) ZANDREL_CHECK(lines.contains(line), "a line not contained");
    if (zandrel::is_valid_utf8(text)) {
      ZANDREL_CHECK(zandrel::is_valid_utf8(path), "a path from UTF-8 text is not UTF-8");
    }
  }
  return 0;
}
