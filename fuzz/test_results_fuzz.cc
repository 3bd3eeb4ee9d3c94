// Feeds arbitrary bytes to the test result reader: it must return records
// or one framed error naming the file, and never crash, hang or grow on
// hostile XML (entities, deep nesting, broken encodings).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zandrel/check.h"
#include "zandrel/test_results.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto results = zandrel::parse_test_results(text, "fuzz.xml");
  if (!results.ok()) {
    ZANDREL_CHECK(results.error().message.starts_with("test results: fuzz.xml:"),
                  "test results error lacks its frame");
    return 0;
  }
  for (const zandrel::TestCaseResult& c : results.value().cases) {
    ZANDREL_CHECK(c.result_file == 0, "a case of one file names another");
    ZANDREL_CHECK(c.message.size() <= 500, "a message longer than its limit");
  }
  return 0;
}
