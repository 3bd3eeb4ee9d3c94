// Feeds arbitrary bytes to the display of control characters: what it gives
// a terminal must be valid UTF-8 without a single C0 control, DEL or C1
// control left in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/check.h"
#include "common/text.h"
#include "output/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = zandrel::show_controls(text);
  ZANDREL_CHECK(zandrel::is_valid_utf8(shown), "shown text is not UTF-8");
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    ZANDREL_CHECK(byte >= 0x20 && byte != 0x7f, "a C0 control or DEL is shown raw");
    ZANDREL_CHECK(
        !(byte == 0xc2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xa0),
        "a C1 control is shown raw");
  }
  if (zandrel::is_valid_utf8(text) && shown.size() == text.size()) {
    ZANDREL_CHECK(shown == text, "text without controls is changed");
  }
  return 0;
}
