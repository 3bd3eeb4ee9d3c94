// `zandrel check` paints its text listing only for a person at a terminal.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/terminal_runner.h"

namespace zandrel::testing {
namespace {

// Every marker the listing paints: a stage with and without evidence, and
// findings of two severities.
void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "priority = \"should\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n[doc->REQ-Z-999]\n");
}

const std::string PLAIN =
    "REQ-A-001\n"
    "  required stages: [doc, impl]\n"
    "  [OK] doc\n"
    "        a.md:1\n"
    "  [--] impl\n"
    "  [--] unit (not required)\n"
    "  [--] int (not required)\n"
    "  findings:\n"
    "    [should] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
    "implementation evidence\n"
    "\n"
    "other findings:\n"
    "  [must] undeclared_id REQ-Z-999 a.md:2 \u2014 Tag references an ID not declared in the "
    "manifest\n"
    "\n"
    "1 requirement(s), 0 complete, 1 incomplete, 2 finding(s)\n";

// The painted form of `marker`.
std::string green(const char* marker) { return std::string("\x1b[32m") + marker + "\x1b[0m"; }
std::string red(const char* marker) { return std::string("\x1b[31m") + marker + "\x1b[0m"; }
std::string yellow(const char* marker) { return std::string("\x1b[33m") + marker + "\x1b[0m"; }
// A stage nobody requires is dimmed as a whole line, not painted as a gap.
std::string dim(const char* line) { return std::string("\x1b[2m") + line + "\x1b[0m"; }

// One line of the listing per line here.
// clang-format off
const std::string PAINTED =
    "REQ-A-001\n"
    "  required stages: [doc, impl]\n"
    "  " + green("[OK]") + " doc\n"
    "        a.md:1\n"
    "  " + red("[--]") + " impl\n"
    "  " + dim("[--] unit (not required)") + "\n"
    "  " + dim("[--] int (not required)") + "\n"
    "  findings:\n"
    "    " + yellow("[should]") + " missing_stage REQ-A-001 stage=impl \u2014 Requirement is "
    "missing implementation evidence\n"
    "\n"
    "other findings:\n"
    "  " + red("[must]") + " undeclared_id REQ-Z-999 a.md:2 \u2014 Tag references an ID not "
    "declared in the manifest\n"
    "\n"
    "1 requirement(s), 0 complete, 1 incomplete, 2 finding(s)\n";
// clang-format on

TEST(ColourTest, ListingIsPaintedOnlyOnATerminalWithoutNoColor) {
  struct Case {
    const char* name;
    OutputTo to;
    std::optional<std::string> no_color;
    const std::string& expected;
  };
  const Case cases[] = {
      {"terminal, NO_COLOR unset", OutputTo::Terminal, std::nullopt, PAINTED},
      {"terminal, NO_COLOR empty", OutputTo::Terminal, "", PLAIN},
      {"terminal, NO_COLOR=1", OutputTo::Terminal, "1", PLAIN},
      {"pipe, NO_COLOR unset", OutputTo::Pipe, std::nullopt, PLAIN},
  };
  TempRepo repo;
  write_repo(repo);
  for (const Case& c : cases) {
    const RunResult r = run_zandrel_with_output(c.to, {"check", "--root", repo.root().string()},
                                                {{"NO_COLOR", c.no_color}});
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zandrel::testing
