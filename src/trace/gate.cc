/*
 * Turns the name of a threshold into a FailOn and scans a run's findings for the first one severe
 * enough to fail the build, passing over those flagged as not new.
 */
#include "trace/gate.h"

#include "zandrel/check.h"

namespace zandrel {

std::optional<FailOn> parse_fail_on(std::string_view text) {
  if (text == "must") return FailOn::Must;
  if (text == "should") return FailOn::Should;
  if (text == "could") return FailOn::Could;
  if (text == "never") return FailOn::Never;
  return std::nullopt;
}

// [impl->ZR-GATE-001]
bool fails_gate(const std::vector<Finding>& findings, FailOn threshold,
                const std::optional<std::vector<bool>>& is_new) {
  ZANDREL_CHECK(!is_new || is_new->size() == findings.size(), "one baseline flag per finding");
  if (threshold == FailOn::Never) return false;
  // The comparison below needs Priority to grow from Could to Must: with Should as the threshold,
  // a Must finding fails the gate and a Could one does not.
  const Priority least = threshold == FailOn::Must     ? Priority::Must
                         : threshold == FailOn::Should ? Priority::Should
                                                       : Priority::Could;
  for (size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].severity >= least && (!is_new || (*is_new)[i])) return true;
  }
  return false;
}

}  // namespace zandrel
