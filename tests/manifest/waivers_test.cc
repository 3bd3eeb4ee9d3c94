// `[[waivers]]` in the manifest: the records loaded, the rules each entry is
// held to with their whole messages, the keys it warns about, and the
// calendar dates waivers expire on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// Two requirements and a custom stage for the waivers below to name.
constexpr std::string_view REQUIREMENTS =
    "[stages.qc]\n"
    "[[requirements]]\nid = \"REQ-A-001\"\n"
    "[[requirements]]\nid = \"REQ-B-002\"\n";

// Every field of every waiver, one line each.
std::string describe(const std::vector<Waiver>& waivers) {
  // Flattening the records to text lets a case compare the whole list with one string, and a
  // mismatch prints all the fields side by side.
  std::ostringstream out;
  for (const Waiver& w : waivers) {
    out << w.requirement << " [";
    // The comma goes before each stage but the first, so two stages print as "qc,doc" with no
    // trailing separator.
    for (size_t i = 0; i < w.stages.size(); ++i) out << (i ? "," : "") << w.stages[i];
    out << "] " << label(w.category) << " '" << w.reason << "' by '" << w.approved_by << "'";
    // The optional fields are printed only when set, so a url that was left out looks different
    // from one that is present but empty.
    if (w.url) out << " url='" << *w.url << "'";
    if (w.expires) out << " expires=" << calendar_date_text(*w.expires);
    // This is the line of the waiver's [[waivers]] header, not of one of its keys.
    out << " line=" << w.line << "\n";
  }
  return out.str();
}

// Fixture that loads waivers behind the shared REQUIREMENTS text, with a repository of its own for
// each test.
class WaiverLoad : public ::testing::Test {
 protected:
  Result<Manifest, ManifestError> load_waivers(std::string_view waivers) {
    return load_text(std::string(REQUIREMENTS) + std::string(waivers), repo_.base());
  }
  TempRepo repo_;
};

// A manifest fragment that must load without warnings, paired with the text describe() gives for
// it.
struct GoodCase {
  std::string_view name;
  std::string_view toml;
  std::string_view expected;  // describe() of the waivers
};

// [unit->ZR-WAIVER-001]
TEST_F(WaiverLoad, ReadsEveryFieldAndTheLineOfItsTable) {
  const GoodCase cases[] = {
      {"one stage, the optional keys left out",
       "[[waivers]]\nrequirement = \"REQ-A-001\"\nstage = \"unit\"\ncategory = "
       "\"not-applicable\"\nreason = \"Hardware limit\"\napproved_by = \"Q. Lead\"\n",
       "REQ-A-001 [unit] not-applicable 'Hardware limit' by 'Q. Lead' line=6\n"},
      {"several stages with every key, texts as written",
       "[[waivers]]\nrequirement = \"REQ-B-002\"\nstages = [\"qc\", \"doc\"]\n"
       "category = \"verified-otherwise\"\nreason = \" By analysis \"\napproved_by = \"A\"\n"
       "url = \"https://tickets/7\"\nexpires = 2027-03-31\n",
       "REQ-B-002 [qc,doc] verified-otherwise ' By analysis ' by 'A' url='https://tickets/7' "
       "expires=2027-03-31 line=6\n"},
      {"two waivers of one requirement, different stages, in file order",
       "[[waivers]]\nrequirement = \"REQ-A-001\"\nstage = \"int\"\ncategory = \"deferred\"\n"
       "reason = \"r\"\napproved_by = \"a\"\n"
       "[[waivers]]\nrequirement = \"REQ-A-001\"\nstage = \"unit\"\ncategory = \"deferred\"\n"
       "reason = \"s\"\napproved_by = \"b\"\nexpires = 2026-02-28\n",
       "REQ-A-001 [int] deferred 'r' by 'a' line=6\n"
       "REQ-A-001 [unit] deferred 's' by 'b' expires=2026-02-28 line=12\n"},
  };
  // The name is streamed into each check, since the cases share one loop and a failure would
  // otherwise not tell which one it was.
  for (const GoodCase& c : cases) {
    auto loaded = load_waivers(c.toml);
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().message;
    EXPECT_EQ(describe(loaded.value().waivers), c.expected) << c.name;
    EXPECT_TRUE(loaded.value().warnings.empty()) << c.name;
  }
}

struct BadCase {
  std::string_view name;
  std::string_view toml;
  std::string_view message;
};

// The keys every bad case below leaves as they are.
std::string waiver(std::string_view requirement, std::string_view stage_keys,
                   std::string_view category = "deferred", std::string_view reason = "r",
                   std::string_view approver = "a") {
  return "[[waivers]]\nrequirement = \"" + std::string(requirement) + "\"\n" +
         std::string(stage_keys) + "\ncategory = \"" + std::string(category) + "\"\nreason = \"" +
         std::string(reason) + "\"\napproved_by = \"" + std::string(approver) + "\"\n";
}

// [unit->ZR-WAIVER-001]
TEST_F(WaiverLoad, RejectsFaultsWithTheirWholeMessage) {
  // The valid stage line for the cases whose fault lies in another key, so that the stage check
  // cannot be what rejects them.
  const std::string unit = "stage = \"unit\"";
  // Each row is name, manifest text, message. The rows are std::string because waiver() builds its
  // text at run time and views of those temporaries would dangle. In the case with three waivers,
  // "int" is free and "doc" is already taken by waivers[1], so waivers[2] is the one refused;
  // waivers[0] plays no part, as it names another requirement. In the case after the next,
  // waivers[1] is reported although waivers[2] names an undeclared requirement: entries are judged
  // in file order, not by kind of fault.
  const std::string cases[][3] = {
      {"undeclared requirement", waiver("REQ-Z-999", unit),
       "manifest_error: waivers[0] references undeclared requirement 'REQ-Z-999'"},
      {"unknown stage", waiver("REQ-A-001", "stage = \"smoke\""),
       "manifest_error: waivers[0] uses invalid stage 'smoke'"},
      {"unknown stage in a list", waiver("REQ-A-001", "stages = [\"doc\", \"QC\"]"),
       "manifest_error: waivers[0] uses invalid stage 'QC'"},
      {"both stage and stages", waiver("REQ-A-001", "stage = \"doc\"\nstages = [\"unit\"]"),
       "manifest_error: waivers[0] has both stage and stages (expected exactly one)"},
      {"neither stage nor stages", waiver("REQ-A-001", ""),
       "manifest_error: waivers[0] has neither stage nor stages (expected exactly one)"},
      {"empty stages", waiver("REQ-A-001", "stages = []"),
       "manifest_error: waivers[0] has empty stages"},
      {"unknown category", waiver("REQ-A-001", unit, "Not-Applicable"),
       "manifest_error: waivers[0] names unknown category 'Not-Applicable' (expected "
       "not-applicable, verified-otherwise or deferred)"},
      {"blank reason", waiver("REQ-A-001", unit, "deferred", " \\t\\u3000"),
       "manifest_error: waivers[0] has empty reason"},
      {"blank approver", waiver("REQ-A-001", unit, "deferred", "r", ""),
       "manifest_error: waivers[0] has empty approved_by"},
      {"blank url", waiver("REQ-A-001", unit) + "url = \" \"\n",
       "manifest_error: waivers[0] has empty url"},
      {"two waivers for one stage",
       waiver("REQ-B-002", unit) + waiver("REQ-A-001", "stages = [\"doc\"]") +
           waiver("REQ-A-001", "stages = [\"int\", \"doc\"]"),
       "manifest_error: waivers[2] waives stage 'doc' of 'REQ-A-001' again (waivers[1] waives "
       "it already)"},
      {"one stage twice in one waiver", waiver("REQ-A-001", "stages = [\"qc\", \"qc\"]"),
       "manifest_error: waivers[0] waives stage 'qc' of 'REQ-A-001' again (waivers[0] waives "
       "it already)"},
      {"the first faulty waiver is reported",
       waiver("REQ-A-001", unit) + waiver("REQ-A-001", "stage = \"x\"") + waiver("REQ-Q-001", unit),
       "manifest_error: waivers[1] uses invalid stage 'x'"},
      // Shapes.
      {"missing reason",
       "[[waivers]]\nrequirement = \"REQ-A-001\"\nstage = \"unit\"\ncategory = \"deferred\"\n"
       "approved_by = \"a\"\n",
       "manifest_error: cannot parse zandrel.toml (waivers[0]: missing required key 'reason' at "
       "line 6, column 1)"},
      {"expiry given as a string", waiver("REQ-A-001", unit) + "expires = \"2027-03-31\"\n",
       "manifest_error: cannot parse zandrel.toml (waivers[0].expires: expected date, found "
       "string at line 12, column 11)"},
      {"expiry given as a date-time", waiver("REQ-A-001", unit) + "expires = 2027-03-31T12:00:00\n",
       "manifest_error: cannot parse zandrel.toml (waivers[0].expires: expected date, found "
       "date-time at line 12, column 11)"},
      {"stages given as a string", waiver("REQ-A-001", "stages = \"unit\""),
       "manifest_error: cannot parse zandrel.toml (waivers[0].stages: expected array, found "
       "string at line 8, column 10)"},
      {"a waiver without its keys", waiver("REQ-A-001", unit) + "[[waivers]]\n",
       "manifest_error: cannot parse zandrel.toml (waivers[1]: missing required key "
       "'requirement' at line 12, column 1)"},
      {"waivers given as a table", "[waivers]\nrequirement = \"REQ-A-001\"\n",
       "manifest_error: cannot parse zandrel.toml (waivers: expected array, found table at "
       "line 6, column 1)"},
  };
  // The binding splits each row of three strings; adding a column to the table means adding a name
  // here.
  for (const auto& [name, toml, message] : cases) {
    auto loaded = load_waivers(toml);
    // An assertion rather than an expectation, because reading the error of a load that succeeded
    // would be invalid.
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_EQ(loaded.error().message, message) << name;
  }
}

TEST_F(WaiverLoad, WarnsOfKeysTheFormatDoesNotName) {
  auto loaded =
      load_waivers(waiver("REQ-A-001", "stage = \"unit\"") + "aproved_by = \"b\"\nticket = 7\n");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().warnings,
            (std::vector<std::string>{
                "unknown key 'aproved_by' in waivers[0] at line 12; did you mean 'approved_by'?",
                "unknown key 'ticket' in waivers[0] at line 13"}));
}

// Covers the leap-year rule from both sides: 2000 divides by 400 and has a 29 February, while 1900
// divides by 100 only and has none.
TEST(CalendarDate, ReadsOnlyDaysTheCalendarHas) {
  const std::pair<std::string_view, std::string_view> good[] = {
      {"2027-03-31", "2027-03-31"}, {"2024-02-29", "2024-02-29"}, {"2000-02-29", "2000-02-29"},
      {"0001-01-01", "0001-01-01"}, {"9999-12-31", "9999-12-31"},
  };
  // Each date is parsed and printed again, so the zero padding must come back too: year 1 reads as
  // 0001, not 1.
  for (const auto& [text, shown] : good) {
    const std::optional<CalendarDate> date = parse_calendar_date(text);
    ASSERT_TRUE(date.has_value()) << text;
    EXPECT_EQ(calendar_date_text(*date), shown);
  }
  // The text must match the YYYY-MM-DD shape exactly before its numbers count. "+027-01-01" has
  // the right length and would pass a number reader that accepts signs; the full-width digits are
  // digits to a reader but not ASCII; a trailing space is not skipped.
  for (const std::string_view bad :
       {"", "2027-3-31", "2027-03-31 ", "2027/03/31", "2023-02-29", "1900-02-29", "2027-04-31",
        "2027-13-01", "2027-00-10", "2027-01-00", "+027-01-01", "２０２７-01-01", "20270331"}) {
    EXPECT_FALSE(parse_calendar_date(bad).has_value()) << bad;
  }
  // Expiry needs dates ordered by year, then month, then day. In each pair the later date has the
  // smaller day, so an order that looked at the day first would fail both lines.
  EXPECT_LT(*parse_calendar_date("2026-12-31"), *parse_calendar_date("2027-01-01"));
  EXPECT_LT(*parse_calendar_date("2027-01-31"), *parse_calendar_date("2027-02-01"));
}

}  // namespace
}  // namespace zandrel
