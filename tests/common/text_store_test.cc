// Kept text: views stay valid and unchanged however much is kept after
// them, whatever their sizes.
#include "common/text_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zandrel {
namespace {

TEST(TextStoreTest, ViewsHoldWhileMoreIsKept) {
  TextStore store;
  std::vector<std::pair<std::string, std::string_view>> kept;
  // Enough texts of every size to fill many shared blocks, with texts
  // larger than a block among them.
  for (size_t i = 0; i < 20'000; ++i) {
    const size_t size = i % 97 == 0 ? 70'000 + i : i % 300;
    std::string text(size, static_cast<char>('a' + i % 26));
    if (!text.empty()) text.front() = '<';
    const std::string_view view = store.keep(text);
    kept.emplace_back(std::move(text), view);
  }
  for (const auto& [text, view] : kept) {
    ASSERT_EQ(view, text);
    // A kept text is a copy, not a view of what was given.
    EXPECT_TRUE(text.empty() || view.data() != text.data());
  }
}

}  // namespace
}  // namespace zandrel
