// Which findings fail the build.
#include "trace/gate.h"

#include <gtest/gtest.h>

namespace zandrel {
namespace {

// Checks how threshold names are parsed and when a list of findings fails the gate, with and
// without a baseline. This helper makes findings that differ only in severity, so the results
// depend on severity, threshold and baseline flags alone.
Finding finding(Priority severity) {
  Finding f;
  f.code = std::string(CODE_MISSING_STAGE);
  f.severity = severity;
  return f;
}

TEST(GateTest, ThresholdNamesParseExactly) {
  EXPECT_EQ(parse_fail_on("must"), FailOn::Must);
  EXPECT_EQ(parse_fail_on("should"), FailOn::Should);
  EXPECT_EQ(parse_fail_on("could"), FailOn::Could);
  EXPECT_EQ(parse_fail_on("never"), FailOn::Never);
  // Matching is exact: other letter case, a leading space and the empty string all give nullopt,
  // with no fallback threshold.
  for (const char* bad : {"", "Must", "MUST", " must", "always", "none", "error"}) {
    EXPECT_EQ(parse_fail_on(bad), std::nullopt) << bad;
  }
  // Keeps the published list of names and the parser in step.
  for (std::string_view name : FAIL_ON_NAMES) EXPECT_TRUE(parse_fail_on(name)) << name;
}

// The most severe finding of a run against each threshold.
// [unit->ZR-GATE-001]
TEST(GateTest, AFindingFailsAtItsOwnSeverityAndBelow) {
  struct Case {
    std::vector<Priority> severities;
    FailOn threshold;
    bool fails;
  };
  // One finding at or above the threshold is enough to fail, so Could plus Must fails at Must
  // while Could plus Should passes. No findings pass even at Could, and Never passes even a Must.
  const Case cases[] = {
      {{}, FailOn::Could, false},
      {{Priority::Could}, FailOn::Could, true},
      {{Priority::Could}, FailOn::Should, false},
      {{Priority::Should}, FailOn::Should, true},
      {{Priority::Should}, FailOn::Must, false},
      {{Priority::Could, Priority::Should}, FailOn::Must, false},
      {{Priority::Could, Priority::Must}, FailOn::Must, true},
      {{Priority::Must}, FailOn::Never, false},
  };
  for (const Case& c : cases) {
    std::vector<Finding> findings;
    for (Priority p : c.severities) findings.push_back(finding(p));
    EXPECT_EQ(fails_gate(findings, c.threshold), c.fails)
        << findings.size() << " finding(s), threshold " << static_cast<int>(c.threshold);
  }
}

TEST(GateTest, WithABaselineOnlyNewFindingsCount) {
  // The flags run parallel to the findings, true meaning new. With {false, true} only the Could
  // finding counts, so the gate fails at Could but passes at Should despite the known Must.
  const std::vector<Finding> findings = {finding(Priority::Must), finding(Priority::Could)};
  EXPECT_FALSE(fails_gate(findings, FailOn::Could, std::vector<bool>{false, false}));
  EXPECT_TRUE(fails_gate(findings, FailOn::Could, std::vector<bool>{false, true}));
  EXPECT_FALSE(fails_gate(findings, FailOn::Should, std::vector<bool>{false, true}));
  EXPECT_TRUE(fails_gate(findings, FailOn::Must, std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace zandrel
