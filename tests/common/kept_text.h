// Text that lives as long as the test program, for records whose texts are
// views (test cases made by hand).
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace zandrel::testing_support {

// A view of a copy of `text` that stays valid until the program ends.
inline std::string_view kept(std::string text) {
  static std::deque<std::string> texts;  // a deque never moves what it holds
  return texts.emplace_back(std::move(text));
}

}  // namespace zandrel::testing_support
