// Feeds arbitrary bytes to the baseline reader: it must return findings or
// one framed error, and never crash on hostile JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trace/baseline.h"
#include "zandrel/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto baseline = zandrel::parse_baseline(text);
  if (!baseline.ok()) {
    const std::string_view message = baseline.error().message;
    ZANDREL_CHECK(
        message.starts_with("not JSON: ") || message.starts_with("not a schema-1 report: "),
        "baseline error lacks its frame");
  }
  return 0;
}
