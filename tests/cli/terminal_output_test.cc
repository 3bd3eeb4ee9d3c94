// What reaches a terminal: colour by --color, NO_COLOR and TERM; repository
// texts with their control characters shown, never sent, on a terminal and
// in a pipe alike (a CI log is a pipe).
#include <gtest/gtest.h>

#include "cli/stream_runner.h"

namespace zandrel::testing {
namespace {

// One requirement without its implementation and a tag naming an
// undeclared id.
void write_incomplete_repo(const TempRepo& repo) {
  // The two gaps land in different parts of the report: the missing impl under its requirement,
  // the undeclared id under the other findings.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("ghost.rs", "// [impl->REQ-Z-999]\n");
}

// This text and the coloured one below differ in the escape codes alone. Change them together when
// the wording of the report changes.
const std::string PLAIN =
    "REQ-A-001 \u2014 Alpha\n"
    "  required stages: [doc, impl]\n"
    "  [OK] doc\n"
    "        a.md:1\n"
    "  [--] impl\n"
    "  [--] unit (not required)\n"
    "  [--] int (not required)\n"
    "  findings:\n"
    "    [must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
    "implementation evidence\n"
    "\n"
    "other findings:\n"
    "  [must] undeclared_id REQ-Z-999 ghost.rs:1 \u2014 Tag references an ID not declared in "
    "the manifest\n"
    "\n"
    "1 requirement(s), 0 complete, 1 incomplete, 2 finding(s)\n";

// Gaps in red, stages nobody requires dimmed.
const std::string COLOURED =
    "REQ-A-001 \u2014 Alpha\n"
    "  required stages: [doc, impl]\n"
    "  \x1b[32m[OK]\x1b[0m doc\n"
    "        a.md:1\n"
    "  \x1b[31m[--]\x1b[0m impl\n"
    "  \x1b[2m[--] unit (not required)\x1b[0m\n"
    "  \x1b[2m[--] int (not required)\x1b[0m\n"
    "  findings:\n"
    "    \x1b[31m[must]\x1b[0m missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
    "implementation evidence\n"
    "\n"
    "other findings:\n"
    "  \x1b[31m[must]\x1b[0m undeclared_id REQ-Z-999 ghost.rs:1 \u2014 Tag references an ID not "
    "declared in the manifest\n"
    "\n"
    "1 requirement(s), 0 complete, 1 incomplete, 2 finding(s)\n";

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

TEST(ColourOptionTest, ColourFollowsTheOptionTheTerminalAndTheEnvironment) {
  TempRepo repo;
  write_incomplete_repo(repo);
  // NO_COLOR is removed and TERM is set, so the environment in which the tests run cannot decide
  // the outcome.
  const Env plain_terminal = {{"TERM", "xterm-256color"}, {"NO_COLOR", std::nullopt}};
  struct Case {
    std::string label;
    StdoutKind kind;
    std::vector<std::string> flags;
    Env env;
    bool coloured;
  };
  // The rows fix the order of precedence. An explicit --color wins over all else, even over
  // TERM=dumb with NO_COLOR=1. Without it, colour needs a terminal, and NO_COLOR turns it off even
  // when its value is empty. TERM=dumb turns it off as well, but an unset TERM does not.
  const Case cases[] = {
      {"pipe", StdoutKind::Capture, {}, plain_terminal, false},
      {"pipe, auto", StdoutKind::Capture, {"--color", "auto"}, plain_terminal, false},
      {"pipe, always", StdoutKind::Capture, {"--color", "always"}, plain_terminal, true},
      {"terminal", StdoutKind::Terminal, {}, plain_terminal, true},
      {"terminal, NO_COLOR empty",
       StdoutKind::Terminal,
       {},
       {{"TERM", "xterm"}, {"NO_COLOR", ""}},
       false},
      {"terminal, NO_COLOR=1",
       StdoutKind::Terminal,
       {},
       {{"TERM", "xterm"}, {"NO_COLOR", "1"}},
       false},
      {"terminal, TERM=dumb",
       StdoutKind::Terminal,
       {},
       {{"TERM", "dumb"}, {"NO_COLOR", std::nullopt}},
       false},
      {"terminal, TERM unset",
       StdoutKind::Terminal,
       {},
       {{"TERM", std::nullopt}, {"NO_COLOR", std::nullopt}},
       true},
      {"terminal, never", StdoutKind::Terminal, {"--color", "never"}, plain_terminal, false},
      {"terminal, always over NO_COLOR",
       StdoutKind::Terminal,
       {"--color", "always"},
       {{"TERM", "dumb"}, {"NO_COLOR", "1"}},
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check", "--root", repo.root().string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult r = run_zandrel_with(args, {.stdout_kind = c.kind, .env = c.env});
    // Colour must not touch the exit status: the repository has findings, so it is 1 in each row.
    EXPECT_EQ(r.status, 1) << c.label << "\n" << r.err;
    EXPECT_EQ(r.out, c.coloured ? COLOURED : PLAIN) << c.label;
  }
}

// The JSON document is never coloured.
TEST(ColourOptionTest, JsonIgnoresColour) {
  TempRepo repo;
  write_incomplete_repo(repo);
  const std::string root = repo.root().string();
  const RunResult plain = run_zandrel({"check", "--root", root, "--format", "json"});
  // The option is one that colours the text report even in a pipe, so equal output shows that the
  // JSON format ignores it.
  const RunResult always =
      run_zandrel({"check", "--root", root, "--format", "json", "--color", "always"});
  EXPECT_EQ(always.out, plain.out);
}

// A title and a file name that would clear the screen and retitle the
// terminal window.
void write_hostile_repo(const TempRepo& repo) {
  // The doubled backslashes leave the escapes for TOML to decode, since a raw control character is
  // not allowed in its strings. The loaded title then holds a real ESC and the single character
  // U+009B, which some terminals take as ESC followed by a bracket.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\\u001b[2J\\u009b1m\"\n"
             "required_stages = [\"doc\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  // Here the raw bytes go into the file name itself: ESC ]0; starts a window title and the byte 07
  // ends it. The impl tag names an undeclared id so that the report has to print this name.
  repo.write("gh\x1b]0;owned\x07ost.rs", "// [impl->REQ-Z-999]\n");
}

TEST(TerminalTextTest, ControlCharactersAreShownOnATerminalAndInAPipe) {
  TempRepo repo;
  write_hostile_repo(repo);
  const std::vector<std::string> args = {"check", "--root", repo.root().string()};
  const std::string tail =
      "  [OK] doc\n"
      "        a.md:1\n"
      "  [--] impl (not required)\n"
      "  [--] unit (not required)\n"
      "  [--] int (not required)\n"
      "\n"
      "other findings:\n";
  // NO_COLOR keeps zandrel's own codes out, so the expected text can be compared without any
  // escape in it.
  const RunResult terminal =
      run_zandrel_with(args, {.stdout_kind = StdoutKind::Terminal, .env = {{"NO_COLOR", "1"}}});
  EXPECT_EQ(terminal.status, 1) << terminal.err;
  EXPECT_EQ(terminal.out,
            "REQ-A-001 \u2014 Alpha\\x1b[2J\\u009b1m\n"
            "  required stages: [doc]\n" +
                tail +
                "  [must] undeclared_id REQ-Z-999 gh\\x1b]0;owned\\x07ost.rs:1 \u2014 Tag "
                "references an ID not declared in the manifest\n"
                "\n"
                "1 requirement(s), 1 complete, 0 incomplete, 1 finding(s)\n");

  // A pipe gets the same text.
  EXPECT_EQ(run_zandrel(args).out, terminal.out);

  // With colour, the only escapes on the terminal are zandrel's own.
  const RunResult coloured =
      run_zandrel_with(args, {.stdout_kind = StdoutKind::Terminal,
                              .env = {{"NO_COLOR", std::nullopt}, {"TERM", "xterm"}}});
  // Removing the four codes that zandrel uses must leave exactly the uncoloured text. An escape
  // let through from the title or the file name would remain in the rest and break the comparison.
  std::string rest = coloured.out;
  for (const std::string code : {"\x1b[32m", "\x1b[31m", "\x1b[2m", "\x1b[0m"}) {
    // Each pass erases one occurrence and searches again from the start, until none of this code
    // is left.
    for (size_t at = rest.find(code); at != std::string::npos; at = rest.find(code)) {
      rest.erase(at, code.size());
    }
  }
  EXPECT_EQ(rest, terminal.out);
}

TEST(TerminalTextTest, DiffTextShowsControlCharactersOnATerminalAndInAPipe) {
  TempRepo repo;
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\n");
  repo.write("change.diff",
             "--- a/src/\x1b[8ma.rs\n+++ b/src/\x1b[8ma.rs\n@@ -0,0 +1 @@\n+fn a() {}\n");
  const std::vector<std::string> args = {"diff", "--root", repo.root().string(), "--diff-file",
                                         (repo.root() / "change.diff").string()};
  const std::string shape =
      "touched lines:\n  src/%sa.rs: 1\ntouched evidence: none\n"
      "1 file(s) touched, 0 tag(s) on touched lines\n";
  // Works on a copy of the shape, so the same template can be filled more than once. The %s is a
  // plain marker found by search, not a printf format.
  const auto with = [&](const std::string& middle) {
    std::string text = shape;
    text.replace(text.find("%s"), 2, middle);
    return text;
  };
  const RunResult terminal = run_zandrel_with(args, {.stdout_kind = StdoutKind::Terminal});
  // The change touches no tag, and diff reports that with status 0.
  EXPECT_EQ(terminal.status, 0) << terminal.err;
  EXPECT_EQ(terminal.out, with("\\x1b[8m"));
  EXPECT_EQ(run_zandrel(args).out, terminal.out);
}

// Ordinary lint text reads the same on a terminal as in a pipe.
TEST(TerminalTextTest, LintTextOnATerminalIsTheUsualText) {
  TempRepo repo;
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"TODO\"\n");
  const std::vector<std::string> args = {"lint", "--root", repo.root().string()};
  const RunResult terminal = run_zandrel_with(args, {.stdout_kind = StdoutKind::Terminal});
  EXPECT_EQ(terminal.status, 1) << terminal.err;
  EXPECT_EQ(terminal.out,
            "[must] requirement_quality REQ-A-001 criterion=length \u2014 title is 1 word(s); "
            "want 3..=25\n"
            "[must] requirement_quality REQ-A-001 criterion=tbd-todo \u2014 title contains "
            "placeholder marker 'TODO'\n"
            "1 requirement(s), 2 finding(s)\n");
  // Comparing with a pipe run shows that the handling of control characters changes nothing in
  // text that has none, such as the dash and the quotes here.
  EXPECT_EQ(run_zandrel(args).out, terminal.out);
}

}  // namespace
}  // namespace zandrel::testing
