// Text for a terminal: the colour decision.
#include "output/terminal.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

TEST(TerminalTest, ColourModesParseExactly) {
  EXPECT_EQ(parse_color_mode("auto"), ColorMode::Auto);
  EXPECT_EQ(parse_color_mode("always"), ColorMode::Always);
  EXPECT_EQ(parse_color_mode("never"), ColorMode::Never);
  // Matching is exact: a capital letter, a trailing space and the empty string each give nullopt,
  // so choosing a default or an error is left to the caller.
  for (const char* bad : {"", "Auto", "yes", "color", "always "}) {
    EXPECT_EQ(parse_color_mode(bad), std::nullopt) << bad;
  }
}

TEST(TerminalTest, AutoColoursOnlyAPlainTerminal) {
  struct Case {
    ColorMode mode;
    TerminalFacts facts;
    bool colour;
  };
  // Facts are given in the order is_terminal, no_color, term. Always and Never override them. Auto
  // needs a terminal, no NO_COLOR and a TERM other than exactly "dumb": "dumber" and an unset TERM
  // both give colour.
  const Case cases[] = {
      {ColorMode::Auto, {true, false, "xterm-256color"}, true},
      {ColorMode::Auto, {true, false, std::nullopt}, true},
      {ColorMode::Auto, {false, false, "xterm"}, false},  // a pipe or a file
      {ColorMode::Auto, {true, true, "xterm"}, false},    // NO_COLOR, any value
      {ColorMode::Auto, {true, false, "dumb"}, false},
      {ColorMode::Auto, {true, false, "dumber"}, true},
      {ColorMode::Always, {false, true, "dumb"}, true},
      {ColorMode::Never, {true, false, "xterm"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(use_colour(c.mode, c.facts), c.colour)
        << static_cast<int>(c.mode) << " terminal=" << c.facts.is_terminal
        << " no_color=" << c.facts.no_color << " term=" << c.facts.term.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zandrel
