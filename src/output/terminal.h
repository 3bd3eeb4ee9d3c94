// Text bound for a terminal: whether to colour it, and the repository's own
// texts (titles, file names, URLs, messages) with their control characters
// shown as escapes, so that nothing in a repository can drive the terminal
// of whoever reads the listing. Text for files and pipes needs neither.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git_diff/change_set.h"
#include "trace/finding.h"
#include "trace/trace.h"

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

// `text` with every control character written as a visible escape: C0
// controls and DEL as "\x1b" (two lower-case hex digits), C1 controls
// (U+0080 to U+009F) as "\u009b", and bytes that are not part of valid
// UTF-8 as "\xff". A line feed inside the text counts as a control;
// everything else, backslashes included, stays as it is. Cannot fail.
std::string show_controls(std::string_view text);

// A copy of `report` with `show_controls` applied to every text that comes
// from the repository or the system: ids, titles, types, file paths, URLs,
// and every text of the findings. Stage names (validated by the manifest)
// and the order of everything stay as they are. Cannot fail.
TraceReport report_for_terminal(const TraceReport& report);

// `findings` with `show_controls` applied to each of their texts. Cannot
// fail.
std::vector<Finding> findings_for_terminal(const std::vector<Finding>& findings);

// A copy of `changes` with `show_controls` applied to its paths, ids,
// stages and titles. Cannot fail.
ChangeSet change_set_for_terminal(const ChangeSet& changes);

}  // namespace zandrel
