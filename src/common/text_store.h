// Text kept for views that outlive the buffers it came from: copied into
// blocks that never move, so that every view of kept text stays valid for
// as long as the store. A large result file holds a few short texts per
// test case; kept here, they cost no heap block and no string object each
// (bench/test_results_bench.cc).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace zandrel {

class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // A view of a copy of `text`, valid as long as the store; an empty view
  // for empty text. Cannot fail.
  std::string_view keep(std::string_view text);

 private:
  // Texts share blocks of this size; a text over a quarter of it gets a
  // block of its own.
  static constexpr size_t BLOCK_BYTES = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the newest shared block
  size_t left_ = 0;       // its size
};

}  // namespace zandrel
