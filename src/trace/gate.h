// The gate a build passes through: which findings make `check` and `lint`
// fail. A severity threshold, and, when the run compares against a
// baseline, only the findings the baseline does not already hold.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "zandrel/finding.h"

namespace zandrel {

// The least severity that fails the build; Never fails on nothing.
enum class FailOn { Must, Should, Could, Never };

// The names --fail-on accepts, strictest first.
inline constexpr std::string_view FAIL_ON_NAMES[] = {"must", "should", "could", "never"};

// "must", "should", "could" or "never" as a threshold; nullopt for any other
// text (compared exactly).
std::optional<FailOn> parse_fail_on(std::string_view text);

// True when some finding of `findings` has a severity at or above
// `threshold` and, when `is_new` is given, is flagged new there. `is_new`
// holds one flag per finding, in order; a list of another length is a
// broken invariant. Always false for FailOn::Never.
bool fails_gate(const std::vector<Finding>& findings, FailOn threshold,
                const std::optional<std::vector<bool>>& is_new = std::nullopt);

}  // namespace zandrel
