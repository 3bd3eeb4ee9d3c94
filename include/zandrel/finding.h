// The one diagnostic record of the system and its codes. Every producer of
// findings (the trace builder, the title lint, renderers) shares it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zandrel/export.h"
#include "zandrel/manifest.h"

namespace zandrel {

// Finding codes.
inline constexpr std::string_view CODE_UNDECLARED_ID = "undeclared_id";
inline constexpr std::string_view CODE_PARSE_ERROR = "parse_error";
inline constexpr std::string_view CODE_SCAN_ERROR = "scan_error";
inline constexpr std::string_view CODE_MISSING_STAGE = "missing_stage";
inline constexpr std::string_view CODE_REQUIREMENT_QUALITY = "requirement_quality";
inline constexpr std::string_view CODE_TEST_FAILED = "test_failed";
inline constexpr std::string_view CODE_TEST_NOT_RUN = "test_not_run";
inline constexpr std::string_view CODE_TEST_RESULT_MISSING = "test_result_missing";
inline constexpr std::string_view CODE_SUSPECT_EVIDENCE = "suspect_evidence";
inline constexpr std::string_view CODE_UNCONFIRMED_EVIDENCE = "unconfirmed_evidence";
inline constexpr std::string_view CODE_WAIVER_EXPIRED = "waiver_expired";
inline constexpr std::string_view CODE_WAIVER_UNNEEDED = "waiver_unneeded";
inline constexpr std::string_view CODE_WAIVER_STALE = "waiver_stale";

struct Finding {
  std::string code;
  Priority severity = Priority::Must;
  std::optional<std::string> requirement_id;
  std::optional<std::string> stage;
  std::optional<std::string> criterion;
  std::optional<std::string> path;
  std::optional<uint64_t> line;
  std::optional<std::string> suggested_revision;
  std::string message;
  friend bool operator==(const Finding&, const Finding&) = default;
};

// What identifies a finding across runs (a baseline and the run compared
// with it): its code, requirement id, stage and path; the line may move.
struct FindingKey {
  std::string code;
  std::optional<std::string> requirement_id;
  std::optional<std::string> stage;
  std::optional<std::string> path;
  friend auto operator<=>(const FindingKey&, const FindingKey&) = default;
};

// The key of `finding`. Cannot fail.
ZANDREL_EXPORT FindingKey finding_key(const Finding& finding);

// Finding order: code, then requirement id, path, line, stage; an absent
// value before a present one. Use with a stable sort.
ZANDREL_EXPORT bool finding_less(const Finding& a, const Finding& b);

}  // namespace zandrel
