// Building diff texts in tests, line by line.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zandrel::testing_support {

// Joins `parts` with `eol` after each, so the text ends with one.
inline std::string lines(std::initializer_list<std::string_view> parts,
                         std::string_view eol = "\n") {
  std::string text;
  for (std::string_view part : parts) {
    text += part;
    text += eol;
  }
  return text;
}

}  // namespace zandrel::testing_support
