// Feeds arbitrary bytes to the unified diff reader: it must never fail, and
// every line it records is a 1-based line of a file it names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/check.h"
#include "git_diff/git_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = zandrel::parse_diff(text);
  ZANDREL_CHECK(result.ok(), "parse_diff reported an error");
  for (const auto& [path, lines] : result.value()) {
    ZANDREL_CHECK(!lines.empty(), "a file without touched lines is in the map");
    ZANDREL_CHECK(*lines.begin() >= 1, "line 0 recorded");
    ZANDREL_CHECK(path.find('\n') == std::string::npos, "a path spans lines");
  }
  return 0;
}
