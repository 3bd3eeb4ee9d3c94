// Feeds arbitrary bytes to the reader of removed lines: every run it returns
// holds whole lines numbered from 1 without passing 2^64-1, and names a
// UTF-8 path when the text is UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "git_diff/removed_lines.h"
#include "zandrel/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = zandrel::is_valid_utf8(text);
  for (const zandrel::RemovedRun& run : zandrel::removed_runs(text)) {
    ZANDREL_CHECK(!run.text.empty() && run.text.back() == '\n', "a run without whole lines");
    ZANDREL_CHECK(run.first_line >= 1, "line 0 recorded");
    uint64_t lines = 0;
    for (const char c : run.text) lines += c == '\n' ? 1 : 0;
    ZANDREL_CHECK(run.first_line - 1 <= UINT64_MAX - lines, "a line number past 2^64-1");
    if (utf8)
      ZANDREL_CHECK(zandrel::is_valid_utf8(run.path), "a path from UTF-8 text is not UTF-8");
  }
  return 0;
}
