// Requirement quality lint: deterministic checks of requirement titles and
// the prompt that asks an AI reviewer to judge them against a rubric.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/finding.h"
#include "zandrel/manifest.h"

namespace zandrel::lint {

inline constexpr uint64_t TITLE_MIN_WORDS = 3;
inline constexpr uint64_t TITLE_MAX_WORDS = 25;
inline constexpr std::array<std::string_view, 4> PLACEHOLDER_MARKERS = {"TBD", "TODO", "FIXME",
                                                                        "XXX"};
inline constexpr std::array<std::string_view, 4> INCOMPLETE_SUFFIXES = {"etc.", "etc", "...",
                                                                        "\u2026"};

struct LintResult {
  std::vector<Finding> findings;  // lint order
  std::string agent_prompt;
  uint64_t requirement_count = 0;
};

// Runs the title checks and builds the review prompt. Cannot fail.
ZANDREL_EXPORT LintResult run(const Manifest& manifest);

// The deterministic findings, in lint order (requirement id, then criterion).
ZANDREL_EXPORT std::vector<Finding> title_findings(const Manifest& manifest);

// The requirement quality review prompt. Ids and titles appear with their
// control characters, bidirectional controls and line separators shown as
// escapes ("\x1b", "\u202e"), never raw.
ZANDREL_EXPORT std::string quality_prompt(const Manifest& manifest);

}  // namespace zandrel::lint
