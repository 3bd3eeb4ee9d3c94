/*
 * Settles the date for judging waivers, so that callers get either a valid day or nothing after a
 * printed error.
 */
#include "cli/waiver_day.h"

#include <chrono>

#include "cli/cli.h"

namespace zandrel::cli {

std::optional<CalendarDate> waiver_day_or_report(std::string_view command,
                                                 const std::optional<std::string>& today) {
  if (today) {
    if (const std::optional<CalendarDate> day = parse_calendar_date(*today)) return day;
    fail(std::string(command) + ": --today '" + *today + "' is not a date (expected YYYY-MM-DD)");
    return std::nullopt;
  }
  // system_clock counts in UTC and floor drops the time of day, so 23:30 at five hours behind UTC
  // already gives the next day.
  const std::chrono::year_month_day now{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return CalendarDate{static_cast<int32_t>(static_cast<int>(now.year())),
                      static_cast<uint8_t>(static_cast<unsigned>(now.month())),
                      static_cast<uint8_t>(static_cast<unsigned>(now.day()))};
}

}  // namespace zandrel::cli
