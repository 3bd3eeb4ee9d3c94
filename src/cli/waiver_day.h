// The day a command judges waivers on: the one --today names, or the
// current date in UTC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zandrel/manifest.h"

namespace zandrel::cli {

// `today` read as "YYYY-MM-DD" when given, else the current UTC date from
// the system clock. When `today` is not such a date, prints "{command}:
// --today '{today}' is not a date (expected YYYY-MM-DD)" on standard error
// and returns nothing.
std::optional<CalendarDate> waiver_day_or_report(std::string_view command,
                                                 const std::optional<std::string>& today);

}  // namespace zandrel::cli
