// Text bound for a terminal: whether to colour it. (The repository's own
// texts are escaped for every stream alike: output/escaped_text.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

// --color: Auto colours only for a person at a terminal.
enum class ColorMode { Auto, Always, Never };

// The names --color accepts, in the order help lists them.
inline constexpr std::string_view COLOR_MODE_NAMES[] = {"auto", "always", "never"};

// "auto", "always" or "never" as a mode; nullopt for any other text.
std::optional<ColorMode> parse_color_mode(std::string_view text);

// What Auto looks at.
struct TerminalFacts {
  bool is_terminal = false;  // standard output is a terminal
  bool no_color = false;     // NO_COLOR is set, to any value (empty included)
  std::optional<std::string_view> term = std::nullopt;  // TERM, when set
};

// Whether to colour: Always and Never as they say; Auto only on a terminal,
// never with NO_COLOR set, and never when TERM is "dumb". Cannot fail.
bool use_colour(ColorMode mode, const TerminalFacts& facts);

}  // namespace zandrel
