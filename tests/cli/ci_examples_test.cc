// The CI examples under examples/ci run what they say: every `zandrel`
// command in them, read from the files themselves, runs on the demo
// repository, exits 0 and writes what it names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

using testing_support::slurp;

// One zandrel command of a CI file.
struct CiCommand {
  std::string text;               // as written, continuation lines joined
  std::vector<std::string> args;  // after "zandrel", shell quoting removed
  bool redirected = false;        // its standard output goes to a file
  std::string problem;            // why it cannot be run here, or ""
};

std::string_view trim_left(std::string_view s) {
  const size_t start = s.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// Splits a shell command line into words up to the first operator or
// redirection. Handles single and double quotes; a "$" outside single
// quotes is a variable the test cannot supply.
void split_words(CiCommand& command, std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    const size_t digits = line.find_first_not_of("0123456789", i);
    if (std::string_view("><|&;").find(line[digits == std::string_view::npos ? i : digits]) !=
        std::string_view::npos) {
      // Standard output goes to a file when a later word is "> FILE",
      // ">> FILE" or "1> FILE" (not "2>&1" and the like).
      std::istringstream rest{std::string(line.substr(i))};
      for (std::string op; rest >> op;) {
        if (op.starts_with(">") || op.starts_with("1>")) command.redirected = true;
      }
      break;
    }
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      const char c = line[i++];
      if (c == '\'') {
        const size_t end = line.find('\'', i);
        word.append(line.substr(i, end - i));
        i = end == std::string_view::npos ? line.size() : end + 1;
      } else if (c == '"') {
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\' && i + 1 < line.size()) ++i;
          if (line[i] == '$') command.problem = "uses a shell variable";
          word += line[i++];
        }
        ++i;
      } else {
        if (c == '$') command.problem = "uses a shell variable";
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
  if (words.empty() || words[0] != "zandrel") {
    command.problem = "does not start with zandrel";
    return;
  }
  command.args.assign(words.begin() + 1, words.end());
}

// The zandrel commands of a YAML file: a line whose text, after any list
// dash and "run:" key, begins with "zandrel " starts one; a trailing
// backslash continues it on the next line. Comments are skipped.
std::vector<CiCommand> zandrel_commands(const std::string& yaml) {
  std::vector<std::string> lines;
  std::istringstream in(yaml);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<CiCommand> commands;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view text = trim_left(lines[i]);
    if (text.starts_with("#")) continue;
    if (text.starts_with("- ")) text = trim_left(text.substr(2));
    if (text.starts_with("run:")) text = trim_left(text.substr(4));
    if (!text.starts_with("zandrel ")) continue;
    std::string joined(text);
    while (joined.ends_with("\\") && i + 1 < lines.size()) {
      joined.pop_back();
      joined += trim_left(lines[++i]);
    }
    CiCommand command;
    command.text = joined;
    split_words(command, joined);
    commands.push_back(std::move(command));
  }
  return commands;
}

// The values of every `option VALUE` pair of `args`.
std::vector<std::string> values_of(const std::vector<std::string>& args, std::string_view option) {
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) values.push_back(args[i + 1]);
  }
  return values;
}

TEST(CiExamplesTest, CommandsAreReadAsTheShellWouldSplitThem) {
  const std::string yaml =
      "# zandrel check --format json > commented-out.json\n"
      "steps:\n"
      "  - run: zandrel check --format 'json' --output \"json=a b.json\"\n"
      "  - run: |\n"
      "      zandrel check --fail-on must \\\n"
      "        --output sarif=z.sarif\n"
      "      zandrel check --format markdown >> \"$GITHUB_STEP_SUMMARY\"\n"
      "script:\n"
      "  - zandrel lint 2>&1 | tee lint.log\n"
      "  - zandrel check --root \"$CI_PROJECT_DIR\"\n"
      "  - echo zandrel check\n";
  const std::vector<CiCommand> commands = zandrel_commands(yaml);
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[0].args,
            (std::vector<std::string>{"check", "--format", "json", "--output", "json=a b.json"}));
  EXPECT_EQ(commands[1].text, "zandrel check --fail-on must --output sarif=z.sarif");
  EXPECT_EQ(commands[1].args,
            (std::vector<std::string>{"check", "--fail-on", "must", "--output", "sarif=z.sarif"}));
  EXPECT_EQ(commands[2].args, (std::vector<std::string>{"check", "--format", "markdown"}));
  EXPECT_TRUE(commands[2].redirected);
  EXPECT_EQ(commands[2].problem, "");
  EXPECT_EQ(commands[3].args, (std::vector<std::string>{"lint"}));
  EXPECT_FALSE(commands[3].redirected);
  EXPECT_EQ(commands[4].problem, "uses a shell variable");
}

// The baseline the examples name is committed in a real repository; here
// it is recorded the way the examples' comments say, before the commands
// run. Formats that are not in this build's table make the run fail.
TEST(CiExamplesTest, EveryZandrelCommandRunsCleanOnTheDemo) {
  const std::filesystem::path source = ZANDREL_SOURCE_DIR;
  for (const char* example : {"examples/ci/github-actions.yml", "examples/ci/gitlab-ci.yml"}) {
    const std::vector<CiCommand> commands = zandrel_commands(slurp(source / example));
    EXPECT_FALSE(commands.empty()) << example << " runs no zandrel command";
    TempRepo repo;
    std::filesystem::copy(source / "examples/demo", repo.root(),
                          std::filesystem::copy_options::recursive);
    for (const CiCommand& command : commands) {
      ASSERT_EQ(command.problem, "") << example << ": " << command.text;
      for (const std::string& baseline : values_of(command.args, "--baseline")) {
        if (std::filesystem::exists(repo.root() / baseline)) continue;
        const RunResult recorded =
            run_zandrel({"check", "--format", "json", "--fail-on", "never"}, "", repo.root());
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        repo.write(baseline, recorded.out);
      }
      const RunResult r = run_zandrel(command.args, "", repo.root());
      EXPECT_EQ(r.status, 0) << example << ": " << command.text << "\n" << r.err;
      if (command.redirected) {
        EXPECT_NE(r.out, "") << example << ": " << command.text;
      }
      for (const std::string& output : values_of(command.args, "--output")) {
        const std::filesystem::path file = repo.root() / output.substr(output.find('=') + 1);
        EXPECT_TRUE(std::filesystem::is_regular_file(file) && std::filesystem::file_size(file) > 0)
            << example << ": " << command.text << " wrote no " << file;
      }
    }
  }
}

}  // namespace
}  // namespace zandrel::testing
