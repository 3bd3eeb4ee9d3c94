// The requirements manifest: the records read from "zandrel.toml" and
// `load`, which reads, parses and validates the file. The stages, ids and
// comment rules it names are those of zandrel/vocabulary.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/result.h"
#include "zandrel/vocabulary.h"

namespace zandrel {

// How much a requirement (or a finding) matters. Declared in ascending order,
// so Must > Should > Could.
enum class Priority { Could, Should, Must };

// "must", "should" or "could" to its value; any other text (including "Must")
// to nothing.
ZANDREL_EXPORT std::optional<Priority> parse_priority(std::string_view text);

// The text form of a priority: "must", "should" or "could".
ZANDREL_EXPORT std::string_view label(Priority priority);

// The name of the manifest file in the repository root.
inline constexpr std::string_view MANIFEST_FILE_NAME = "zandrel.toml";

struct Requirement {
  std::string id;                            // as written, unique in the manifest
  std::optional<std::string> title;          // absent when the file gives none
  std::optional<std::string> req_type;       // the TOML key `type`
  std::vector<std::string> required_stages;  // own list, or a copy of the default
  Priority priority = Priority::Must;
  uint64_t line = 0;  // 1-based line of zandrel.toml where its table starts; 0 if unknown
  std::optional<std::string> text = {};  // the full statement (TOML key `text`); absent if none
};

struct RequirementType {
  std::string name;
  std::optional<std::string> description;
};

// One entry of `[scan] extensions`: a file extension or an exact file name,
// and the comment rule files it names are read with.
struct ExtensionRule {
  std::string key;  // as written: "java", "Makefile"
  CommentRule rule;
  friend bool operator==(const ExtensionRule&, const ExtensionRule&) = default;
};

// What the scan does with a file that is not valid UTF-8 (`[scan]
// invalid_utf8`): record it as a scan error and read none of it ("error"), or
// read it with each invalid byte taken as U+FFFD ("replace").
enum class InvalidUtf8 { Error, Replace };

// Which malformed tag-shaped tokens are parse errors (`[scan] tag_errors`):
// every one ("all"), or only those whose id part, after the arrow and any
// white space, starts with one of the id prefixes ("prefixed").
enum class TagErrors { All, Prefixed };

// Whether Markdown code is read for tags (`[scan] markdown_code`): "read"
// reads every line; "skip" leaves out fenced code blocks and inline code
// spans.
enum class MarkdownCode { Read, Skip };

// What a changed requirement's suspect evidence does to its stages (`[policy]
// suspect`): they count as incomplete until acknowledged ("incomplete"), or
// the findings are reported and the stages stay as they are ("warn").
enum class SuspectPolicy { Incomplete, Warn };

// Evidence held outside the repository, pointed at by URL.
struct Signoff {
  std::string requirement;
  std::string stage;
  std::string url;    // exactly as written, surrounding blanks included
  uint64_t line = 0;  // 1-based line of zandrel.toml where its table starts; 0 if unknown
};

// A day of the calendar (proleptic Gregorian), as a TOML local date writes
// it. Compares in calendar order.
struct CalendarDate {
  int32_t year = 1970;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..31, a day the month has
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// "YYYY-MM-DD" (four, two and two ASCII digits) naming a day the calendar
// has to its date; nothing for any other text ("2026-2-1", "2026-02-30").
ZANDREL_EXPORT std::optional<CalendarDate> parse_calendar_date(std::string_view text);

// The date as "YYYY-MM-DD", the year written with at least four digits.
// Cannot fail.
ZANDREL_EXPORT std::string calendar_date_text(CalendarDate date);

// Why a required stage may stand without evidence.
enum class WaiverCategory { NotApplicable, VerifiedOtherwise, Deferred };

// The text form of a waiver category: "not-applicable", "verified-otherwise"
// or "deferred". Cannot fail.
ZANDREL_EXPORT std::string_view label(WaiverCategory category);

// An agreed exception (`[[waivers]]`): stages of one requirement that count
// as complete without evidence, with why, who approved it and until when.
struct Waiver {
  std::string requirement;
  std::vector<std::string> stages;  // `stage`, or `stages` as written; distinct
  WaiverCategory category = WaiverCategory::NotApplicable;
  std::string reason;                   // as written; not blank
  std::string approved_by;              // as written; not blank
  std::optional<std::string> url;       // the approval record, as written
  std::optional<CalendarDate> expires;  // the last day the waiver holds
  uint64_t line = 0;  // 1-based line of zandrel.toml where its table starts; 0 if unknown
};

// A validated manifest. Read-only once loaded.
struct Manifest {
  std::vector<std::filesystem::path> roots;  // as written; "." when the file has no `roots`
  std::vector<std::string> exclude;          // glob patterns, as written
  std::vector<Requirement> requirements;     // file order
  std::vector<RequirementType> types;        // ascending byte order of name
  std::vector<CustomStage> custom_stages;    // ascending byte order of name
  std::vector<Signoff> signoffs;             // file order
  std::vector<Waiver> waivers;               // file order; no stage of a requirement twice
  std::vector<ExtensionRule> extensions;     // [scan] extensions, ascending byte order of key
  std::vector<std::string> id_prefixes;      // [scan] id_prefixes; {DEFAULT_ID_PREFIX} by default
  bool git_tracked_only = false;             // [scan] git_tracked_only
  // [tests] results: where the build's test result files are, as written
  // (files, directories or glob patterns relative to the root); empty when
  // the manifest names none.
  std::vector<std::string> test_results;
  // [tests] stages: the stages whose tags test results verify, in the order
  // written, each once; DEFAULT_TESTED_STAGES by default.
  std::vector<std::string> tested_stages{DEFAULT_TESTED_STAGES.begin(),
                                         DEFAULT_TESTED_STAGES.end()};
  InvalidUtf8 invalid_utf8 = InvalidUtf8::Error;      // [scan] invalid_utf8
  TagErrors tag_errors = TagErrors::All;              // [scan] tag_errors
  MarkdownCode markdown_code = MarkdownCode::Read;    // [scan] markdown_code
  SuspectPolicy suspect = SuspectPolicy::Incomplete;  // [policy] suspect
  // What is suspicious but not wrong in the file, one complete message each
  // without a prefix, ordered by line (messages without a line last).
  std::vector<std::string> warnings;
};

// How `load` treats what it would otherwise only warn about.
struct LoadOptions {
  // When set, the first warning fails the load as the ManifestError
  // "manifest_error: {warning}".
  bool strict = false;
};

// The one error of the manifest: a complete message beginning
// "manifest_error: ".
struct ManifestError {
  std::string message;
};

// Reads "zandrel.toml" directly inside `repo_root`, parses it, applies the
// defaults and validates it. Returns the manifest with its warnings, or a
// ManifestError for the first fault met (unreadable file, TOML error,
// unresolvable root, or the first validation rule broken; under
// `options.strict`, also the first warning). The file must be a regular file
// of at most MAX_INPUT_BYTES (common/read_file.h); a FIFO is refused without
// waiting on it. Only reads; creates and writes nothing.
ZANDREL_EXPORT Result<Manifest, ManifestError> load(const std::filesystem::path& repo_root,
                                                    const LoadOptions& options = {});

// The steps of `load` after reading: parses `text` as the content of
// "zandrel.toml", applies the defaults and validates it, resolving
// `repo_root` and the scan roots on the file system. Returns the manifest or
// the ManifestError of the first fault (never the read error). Exposed so
// that the parser can be exercised without writing a file; `load` is the
// entry point.
ZANDREL_EXPORT Result<Manifest, ManifestError> load_text(std::string_view text,
                                                         const std::filesystem::path& repo_root,
                                                         const LoadOptions& options = {});

// The manifest's full stage list: the built-in stages in their order, then
// the custom stage names in ascending byte order.
ZANDREL_EXPORT std::vector<std::string> all_stages(const Manifest& manifest);

// [A-Z][A-Z0-9_-]*
ZANDREL_EXPORT bool is_valid_type_name(std::string_view name);

}  // namespace zandrel
