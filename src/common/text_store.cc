/*
 * Copies texts into heap blocks, carving small ones off a shared block by advancing free_. Growing
 * blocks_ moves only the pointers, so earlier views stay valid.
 */
#include "common/text_store.h"

#include <cstring>

namespace zandrel {

std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  char* at = nullptr;
  if (text.size() > BLOCK_BYTES / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    at = blocks_.back().get();
  } else {
    // The remainder given up here is under 16 KiB, since it is smaller than a text of at most that
    // size.
    if (text.size() > left_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK_BYTES));
      free_ = blocks_.back().get();
      left_ = BLOCK_BYTES;
    }
    at = free_;
    free_ += text.size();
    left_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return std::string_view(at, text.size());
}

}  // namespace zandrel
