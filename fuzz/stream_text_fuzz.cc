// Feeds arbitrary bytes to the rule for repository text on people's and CI
// logs' streams: what it gives is valid UTF-8 without a single C0 control,
// DEL, C1 control, bidirectional control or line separator, opens no
// workflow command, and is the text itself whenever the text was safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/stream_text.h"
#include "common/text.h"
#include "zandrel/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = zandrel::stream_text(text);
  ZANDREL_CHECK(zandrel::is_valid_utf8(shown), "shown text is not UTF-8");
  size_t i = 0;
  while (i < shown.size()) {
    const zandrel::Utf8Char c = zandrel::utf8_char_at(shown, i);
    const char32_t cp = c.code_point;
    ZANDREL_CHECK(cp >= 0x20 && cp != 0x7f, "a C0 control or DEL is shown raw");
    ZANDREL_CHECK(!(cp >= 0x80 && cp <= 0x9f), "a C1 control is shown raw");
    ZANDREL_CHECK(!zandrel::is_bidi_control(cp) && cp != 0x2028 && cp != 0x2029,
                  "a bidirectional control or a line separator is shown raw");
    i += c.length;
  }
  const std::string_view rest = zandrel::trim_white_space(shown);
  ZANDREL_CHECK(!rest.starts_with("::"), "the text opens a workflow command");
  ZANDREL_CHECK(shown.find("##[") == std::string::npos, "the text holds a '##[' command");
  ZANDREL_CHECK((shown == text) == zandrel::is_stream_safe(text),
                "is_stream_safe disagrees with stream_text");
  return 0;
}
