// Feeds arbitrary bytes to the manifest id/title reader: it must return a
// map or its one framed error, and never crash on hostile TOML.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zandrel/check.h"
#include "zandrel/git_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = zandrel::id_title_pairs(text);
  if (!result.ok()) {
    ZANDREL_CHECK(std::string_view(result.error().message).starts_with("parse manifest at ref: "),
                  "error message lacks its frame");
  }
  return 0;
}
