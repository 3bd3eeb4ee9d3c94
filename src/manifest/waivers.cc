/*
 * Checks raw waivers in file order and builds typed ones, stopping at the first error. Each entry
 * is first checked on its own, then its stages go into a map that spans the whole run, which is
 * how a stage waived twice is caught. The calendar date functions stand apart from that path and
 * convert between ten-character text and a date.
 */
#include "manifest/waivers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "common/text.h"

namespace zandrel {

namespace {

ManifestError fail(std::string_view text) {
  return ManifestError{"manifest_error: " + std::string(text)};
}

// The categories in the order of their enum.
constexpr std::string_view CATEGORY_NAMES[] = {"not-applicable", "verified-otherwise", "deferred"};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table directly; parse_calendar_date checks the range
// before calling.
unsigned days_in_month(int32_t year, unsigned month) {
  static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

// The waiver `raw` at `where` on its own, before the other waivers are
// looked at: its stages in the order written.
Result<std::vector<std::string>, ManifestError> waiver_stages(
    const RawWaiver& raw, const std::string& where, const std::unordered_set<std::string_view>& ids,
    const StageSet& stage_set) {
  if (ids.count(raw.requirement) == 0) {
    return fail(where + " references undeclared requirement '" + raw.requirement + "'");
  }
  // This check and the next leave exactly one of the two fields set, which the dereference after
  // them relies on.
  if (raw.stage && raw.stages) {
    return fail(where + " has both stage and stages (expected exactly one)");
  }
  if (!raw.stage && !raw.stages) {
    return fail(where + " has neither stage nor stages (expected exactly one)");
  }
  // A single stage becomes a list of one, so the later steps handle one form. Only a written
  // `stages` list can be empty here.
  std::vector<std::string> stages = raw.stage ? std::vector<std::string>{*raw.stage} : *raw.stages;
  if (stages.empty()) return fail(where + " has empty stages");
  for (const std::string& stage : stages) {
    if (stage_set.count(stage) == 0) return fail(where + " uses invalid stage '" + stage + "'");
  }
  // validate_waivers searches for the same name again to get its index and counts on this check
  // having found it.
  if (std::find(std::begin(CATEGORY_NAMES), std::end(CATEGORY_NAMES), raw.category) ==
      std::end(CATEGORY_NAMES)) {
    return fail(where + " names unknown category '" + raw.category +
                "' (expected not-applicable, verified-otherwise or deferred)");
  }
  if (trim_white_space(raw.reason).empty()) return fail(where + " has empty reason");
  if (trim_white_space(raw.approved_by).empty()) return fail(where + " has empty approved_by");
  // An absent url is accepted; one that is present but blank is refused.
  if (raw.url && trim_white_space(*raw.url).empty()) return fail(where + " has empty url");
  return stages;
}

}  // namespace

std::optional<CalendarDate> parse_calendar_date(std::string_view text) {
  // The length is tested first, which keeps the two dash lookups and the digit positions read
  // below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Takes digits only, so a sign or a space gives nothing. At most four digits are read, so the
  // value cannot overflow.
  const auto number = [&](size_t from, size_t count) -> std::optional<unsigned> {
    unsigned value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const std::optional<unsigned> year = number(0, 4);
  const std::optional<unsigned> month = number(5, 2);
  const std::optional<unsigned> day = number(8, 2);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
  // Needs the month range check before it. 2023-02-29 is refused because 29 exceeds 28, while
  // 2024-02-29 passes.
  if (*day > days_in_month(static_cast<int32_t>(*year), *month)) return std::nullopt;
  return CalendarDate{static_cast<int32_t>(*year), static_cast<uint8_t>(*month),
                      static_cast<uint8_t>(*day)};
}

std::string calendar_date_text(CalendarDate date) {
  char text[32];
  // Zero padding writes a parsed date back as the same ten characters.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year),
                static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
  return text;
}

// The enum value is used as an index without a check, so a new category needs its name at the
// matching place in CATEGORY_NAMES.
std::string_view label(WaiverCategory category) {
  return CATEGORY_NAMES[static_cast<size_t>(category)];
}

// [impl->ZR-WAIVER-001]
Result<std::vector<Waiver>, ManifestError> validate_waivers(
    const std::vector<RawWaiver>& raw, const std::unordered_set<std::string_view>& ids,
    const StageSet& stage_set) {
  std::vector<Waiver> waivers;
  waivers.reserve(raw.size());
  // (requirement, stage) to the index of the waiver that waives it.
  std::map<std::pair<std::string, std::string>, size_t> waived;
  for (size_t index = 0; index < raw.size(); ++index) {
    const RawWaiver& entry = raw[index];
    const std::string where = "waivers[" + std::to_string(index) + "]";
    auto stages = waiver_stages(entry, where, ids, stage_set);
    if (!stages.ok()) return stages.error();
    for (const std::string& stage : stages.value()) {
      // emplace keeps an existing entry, so on a repeat `at` holds the index of the earlier
      // waiver. An entry that lists one stage twice is reported against its own index.
      const auto [at, added] = waived.emplace(std::pair(entry.requirement, stage), index);
      if (!added) {
        return fail(where + " waives stage '" + stage + "' of '" + entry.requirement +
                    "' again (waivers[" + std::to_string(at->second) + "] waives it already)");
      }
    }
    // The position in the name list is the enum value: "deferred" is found at 2 and becomes the
    // category with value 2.
    const size_t category = static_cast<size_t>(
        std::find(std::begin(CATEGORY_NAMES), std::end(CATEGORY_NAMES), entry.category) -
        std::begin(CATEGORY_NAMES));
    waivers.push_back(Waiver{entry.requirement, std::move(stages).value(),
                             static_cast<WaiverCategory>(category), entry.reason, entry.approved_by,
                             entry.url, entry.expires, entry.line});
  }
  return waivers;
}

}  // namespace zandrel
