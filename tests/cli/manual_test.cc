// The manual page and the bash completion against the command itself: every
// command and long option that --help prints is documented and completed,
// and the page renders without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/cli_runner.h"
#include "common/file_contents.h"
#include "zandrel/output/formats.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

// Takes what the command's own --help prints as the reference and holds the manual page and the
// bash completion script to it. commands_in_help and long_options turn help output into names; the
// tests then search for those names in the text from manual_text, or compare them with what
// completions gets back from a real bash. Both documents are read from the source tree whose path
// is fixed at build time, while the command is run as a program.
const fs::path SOURCE = ZANDREL_SOURCE_DIR;

using testing_support::slurp;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The commands the top-level --help lists under "Subcommands:".
std::vector<std::string> commands_in_help() {
  const RunResult help = run_zandrel({"--help"});
  EXPECT_EQ(help.status, 0);
  std::vector<std::string> commands;
  bool listing = false;
  for (const std::string& line : lines_of(help.out)) {
    if (line == "Subcommands:") {
      listing = true;
    } else if (listing && line.starts_with("  ")) {
      // The name starts at column 2 and ends at the next space: "  lint  Text" has that space at
      // 6, so 6 - 2 = 4 characters, "lint". With no space after it, the count is still huge and
      // the rest of the line is taken.
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else {
      // A line without the indent, blank ones included, closes the list, so indented lines of a
      // later section are not read as commands.
      listing = false;
    }
  }
  return commands;
}

// The long options of the option column of `args --help` ("-h,--help" gives
// "--help").
std::set<std::string> long_options(std::vector<std::string> args) {
  // The list is a copy, so the caller's stays as it was. An empty one asks for the top-level help.
  args.push_back("--help");
  const RunResult help = run_zandrel(args);
  EXPECT_EQ(help.status, 0) << help.err;
  std::set<std::string> options;
  for (const std::string& line : lines_of(help.out)) {
    const size_t start = line.find_first_not_of(' ');
    // Lines that start with other text, such as headings and command names, hold no option column;
    // a blank line has no start at all.
    if (start == std::string::npos || line[start] != '-') continue;
    // For "  -h,--help  Text" the start is 2 and the next space is at 11, which leaves the 9
    // characters "-h,--help" to be split at the comma.
    std::istringstream names(line.substr(start, line.find(' ', start) - start));
    for (std::string name; std::getline(names, name, ',');) {
      if (name.starts_with("--")) options.insert(name);
    }
  }
  return options;
}

// The manual page's text with roff's escaped hyphens ("\-") made plain.
std::string manual_text() {
  std::string text = slurp(SOURCE / "docs" / "zandrel.1");
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the backslash is dropped; the hyphen is copied on the next pass, so "\-\-root" becomes
    // "--root". Other roff escapes stay as they are.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    plain += text[i];
  }
  return plain;
}

// What the completion function offers for `words`, the last being the word
// at the cursor.
std::set<std::string> completions(const std::vector<std::string>& words) {
  // The script's path arrives as $1 and needs no quoting of its own. The words are pasted between
  // single quotes, so a word must not contain one.
  std::string script = "source \"$1\"; COMP_WORDS=(zandrel";
  for (const std::string& word : words) script += " '" + word + "'";
  // Entry 0 of COMP_WORDS is the command name, so the number of words is also the index of the
  // last: "check" and "--" give COMP_CWORD=2.
  script += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; _zandrel; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const RunResult r = run_program(
      {"bash", "-c", script, "bash", (SOURCE / "completions" / "zandrel.bash").string()}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> offered;
  for (const std::string& line : lines_of(r.out)) {
    // With nothing to offer, printf still prints one empty line; dropping it makes that an empty
    // set.
    if (!line.empty()) offered.insert(line);
  }
  return offered;
}

TEST(ManualTest, EveryCommandAndLongOptionOfTheHelpIsInTheManualPage) {
  const std::string manual = manual_text();
  const std::vector<std::string> commands = commands_in_help();
  // The loops below would pass without checking anything if the help were parsed into an empty
  // list. The order is that of the help, and a new command has to be added here.
  ASSERT_EQ(commands, (std::vector<std::string>{"check", "lint", "review", "diff", "init", "ack"}));
  for (const std::string& option : long_options({})) {
    EXPECT_NE(manual.find(option), std::string::npos) << option;
  }
  for (const std::string& command : commands) {
    // The closing quote here, and the line end in the searches for ".B", keep a longer name that
    // begins the same way from counting as a match.
    EXPECT_NE(manual.find(".SS \"zandrel " + command + "\""), std::string::npos) << command;
    EXPECT_NE(manual.find(".B " + command + "\n"), std::string::npos)
        << command << " has no synopsis";
    for (const std::string& option : long_options({command})) {
      EXPECT_NE(manual.find(option), std::string::npos) << command << " " << option;
    }
  }
  for (const std::string& format : report_format_names()) {
    EXPECT_NE(manual.find(".B " + format + "\n"), std::string::npos) << format;
  }
}

TEST(ManualTest, PageRendersWithoutWarnings) {
  if (run_program({"sh", "-c", "command -v man"}, {}).status != 0) {
    GTEST_SKIP() << "man is not installed";
  }
  const RunResult r = run_program({"sh", "-c", "MANWIDTH=80 man --warnings -l \"$1\" >/dev/null",
                                   "sh", (SOURCE / "docs" / "zandrel.1").string()},
                                  {});
  EXPECT_EQ(r.status, 0);
  // Warnings go to standard error and need not change the exit status, so only the rendered page
  // is discarded and this stream must be empty.
  EXPECT_EQ(r.err, "");
}

TEST(CompletionTest, OffersTheCommandsAndEachCommandsOwnOptions) {
  const std::vector<std::string> commands = commands_in_help();
  // Sets are compared whole: the order of the offers is free, but an extra one fails just as a
  // missing one does.
  EXPECT_EQ(completions({""}), std::set<std::string>(commands.begin(), commands.end()));
  EXPECT_EQ(completions({"--"}), long_options({}));
  for (const std::string& command : commands) {
    EXPECT_EQ(completions({command, "--"}), long_options({command})) << command;
    // Options already given do not change what a command takes.
    EXPECT_EQ(completions({command, "--root", ".", "--"}), long_options({command})) << command;
  }
}

TEST(CompletionTest, OffersTheValuesEachOptionTakes) {
  const std::vector<std::string> formats = report_format_names();
  std::set<std::string> outputs;
  // An --output value goes on with a path after the format, so the offer ends in "=".
  for (const std::string& format : formats) outputs.insert(format + "=");
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> offered;
  };
  // An empty set on the right demands that nothing is offered, as for a revision or a title.
  const Case cases[] = {
      {{"check", "--format", ""}, {formats.begin(), formats.end()}},
      {{"check", "--format", "j"}, {"json", "junit"}},
      {{"lint", "--format", ""}, {"text", "json", "prompt"}},
      {{"diff", "--format", ""}, {"text", "json", "prompt"}},
      {{"check", "--output", ""}, outputs},
      {{"check", "--output", "ma"}, {"markdown="}},
      {{"check", "--fail-on", ""}, {"must", "should", "could", "never"}},
      {{"lint", "--fail-on", "s"}, {"should"}},
      {{"check", "--color", ""}, {"auto", "always", "never"}},
      {{"diff", "--base", ""}, {}},
      {{"check", "--title", ""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(completions(c.words), c.offered) << c.words[0] << " " << c.words[1];
  }
}

TEST(CompletionTest, OffersFilesAndDirectoriesWhereAnOptionNamesOne) {
  TempRepo repo;
  repo.write("docs/a.md", "x\n");
  repo.write("diff.patch", "x\n");
  const std::string root = repo.root().string();
  // Both "docs" and "diff.patch" begin with "d": --root must offer the directory alone,
  // --diff-file both.
  EXPECT_EQ(completions({"check", "--root", root + "/d"}), std::set<std::string>{root + "/docs"});
  EXPECT_EQ(completions({"diff", "--diff-file", root + "/d"}),
            (std::set<std::string>{root + "/docs", root + "/diff.patch"}));
  // The format and the path are one word here, so the offer has to repeat "json=" in front of the
  // path.
  EXPECT_EQ(completions({"check", "--output", "json=" + root + "/di"}),
            std::set<std::string>{"json=" + root + "/diff.patch"});
  // Bash splits the word at "=" unless told otherwise.
  EXPECT_EQ(completions({"check", "--output", "json", "=", root + "/di"}),
            std::set<std::string>{root + "/diff.patch"});
  EXPECT_EQ(completions({"check", "--baseline", root + "/di"}),
            std::set<std::string>{root + "/diff.patch"});
}

}  // namespace
}  // namespace zandrel::testing
