/*
 * Turns an option's text into a colour mode and applies it to facts the caller has gathered.
 */
#include "output/terminal.h"

namespace zandrel {

std::optional<ColorMode> parse_color_mode(std::string_view text) {
  if (text == "auto") return ColorMode::Auto;
  if (text == "always") return ColorMode::Always;
  if (text == "never") return ColorMode::Never;
  return std::nullopt;
}

bool use_colour(ColorMode mode, const TerminalFacts& facts) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  // An unset `term` differs from "dumb", so it does not block colour.
  return facts.is_terminal && !facts.no_color && facts.term != "dumb";
}

}  // namespace zandrel
