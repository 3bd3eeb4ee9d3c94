// Feeds arbitrary bytes to the lock reader: it must return a lock or one
// error naming the file, never crash; and a lock it reads must be written
// back to text that reads as the same lock, the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zandrel/check.h"
#include "zandrel/lock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lock = zandrel::parse_lock(text, "zandrel.lock");
  if (!lock.ok()) {
    ZANDREL_CHECK(lock.error().message.starts_with("zandrel.lock"), "a lock error names the file");
    return 0;
  }
  const std::string written = zandrel::render_lock(lock.value());
  const auto again = zandrel::parse_lock(written, "zandrel.lock");
  ZANDREL_CHECK(again.ok(), "a written lock reads back");
  ZANDREL_CHECK(again.value().entries == lock.value().entries, "a lock reads back unchanged");
  ZANDREL_CHECK(zandrel::render_lock(again.value()) == written, "a lock writes the same bytes");
  return 0;
}
