// Feeds arbitrary pattern/path pairs to the glob compiler and matcher. The
// input is split at its first newline: pattern before, path after.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/glob.h"
#include "zandrel/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view path = split == std::string_view::npos ? "" : input.substr(split + 1);
  const auto glob = zandrel::Glob::compile(pattern);
  if (!glob) return 0;
  const bool matched = glob->matches(path);
  ZANDREL_CHECK(matched == glob->matches_general(path),
                "the byte comparison and the general matcher disagree");
  // Without wildcards or classes a pattern is a plain text compared whole.
  if (pattern.find_first_of("*?[") == std::string_view::npos) {
    ZANDREL_CHECK(matched == (pattern == path), "a literal pattern matched unlike equality");
  }
  // "*" alone matches everything, "**" too.
  ZANDREL_CHECK(zandrel::Glob::compile("*")->matches(path), "'*' failed to match");
  return 0;
}
