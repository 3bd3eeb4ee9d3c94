// End-to-end: a repository whose own git configuration names programs (a
// file system monitor, hooks, clean, smudge and process filters, in a
// submodule too, textconv and external diff drivers), each of which leaves a
// marker file when it runs.
// No zandrel command that runs git runs one, writes to the repository, or
// reads anything else than it reads without them; filters that the user's
// own configuration installs still run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/git_repo.h"
#include "cli/stream_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::slurp;

// Writes an executable shell script.
void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// Every file under `dir` and its bytes.
std::map<std::string, std::string> contents_under(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) contents[entry.path().string()] = slurp(entry.path());
  }
  return contents;
}

// Gives every file of the work tree another modification time, so that git
// must read them again to tell whether they changed.
void touch_work_tree(const TempRepo& repo) {
  for (const char* file :
       {"zandrel.toml", ".gitattributes", "docs/a.md", "src/a.rs", "lib/.gitattributes"}) {
    const fs::path path = repo.root() / file;
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
  }
}

// Two commits, a submodule (from `library`) and a change in the work tree.
// The attributes name drivers that only the planted configuration defines.
void write_history(const TempRepo& repo, const fs::path& library) {
  git(library.parent_path(), {"init", "-q", library.filename().string()});
  std::ofstream(library / ".gitattributes") << "* filter=planted-in-submodule\n";
  git(library, {"add", "."});
  git(library, {"commit", "-q", "-m", "library"});
  repo.write("zandrel.toml",
             "[scan]\n"
             "git_tracked_only = true\n"
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "title = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\", \"unit\"]\n");
  repo.write(".gitattributes", "* filter=planted diff=planted\n*.md filter=planted-process\n");
  repo.write("docs/a.md", "[doc->REQ-A-001]\n");
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
  git(repo.root(), {"init", "-q"});
  git(repo.root(),
      {"-c", "protocol.file.allow=always", "submodule", "add", "-q", library.string(), "lib"});
  git(repo.root(), {"add", "."});
  git(repo.root(), {"commit", "-q", "-m", "c1"});
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n// [unit->REQ-A-001]\n");
  git(repo.root(), {"commit", "-q", "-a", "-m", "c2"});
  repo.write("docs/a.md", "[doc->REQ-A-001]\nmore\n");
}

// Configures the repository to run a program for each thing git can be made
// to run; each program leaves a file named after itself in `markers`.
// Hooks are in .git/hooks and in `hooks`, for core.hooksPath to name.
void plant_programs(const TempRepo& repo, const fs::path& markers, const fs::path& bin,
                    const fs::path& hooks) {
  const auto program = [&](const std::string& name, const std::string& rest) {
    write_script(bin / name, "touch '" + (markers / name).string() + "'\n" + rest);
    return (bin / name).string();
  };
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"core.fsmonitor", program("fsmonitor", "exit 1\n")},
      {"filter.planted.clean", program("clean", "cat\n")},
      {"filter.planted.smudge", program("smudge", "cat\n")},
      {"filter.planted-process.process", program("process", "exit 1\n")},
      {"diff.planted.textconv", program("textconv", "echo converted\ncat \"$1\"\n")},
      {"diff.planted.command", program("diff-command", "")},
      {"diff.external", program("diff-external", "")},
  };
  for (const auto& [key, value] : settings) git(repo.root(), {"config", key, value});
  git(repo.root() / "lib",
      {"config", "filter.planted-in-submodule.clean", program("submodule-clean", "cat\n")});
  for (const char* hook : {"post-index-change", "reference-transaction", "pre-auto-gc",
                           "post-checkout", "pre-commit", "post-commit"}) {
    write_script(repo.root() / ".git/hooks" / hook,
                 "touch '" + (markers / ("hook-" + std::string(hook))).string() + "'\n");
    write_script(hooks / hook,
                 "touch '" + (markers / ("hooks-path-" + std::string(hook))).string() + "'\n");
  }
}

// A zandrel command that runs git, and the file its --output writes.
struct Command {
  std::vector<std::string> args;
  std::string output_file;
};

// [unit->ZR-GIT-SAFE-001]
TEST(UntrustedGitConfigTest, NoCommandRunsWhatTheRepositoryConfiguresOrWritesToIt) {
  TempRepo repo;
  TempRepo outside;
  write_history(repo, outside.root() / "library");
  const std::string root = repo.root().string();
  const fs::path markers = outside.root() / "markers";
  fs::create_directories(markers);
  const std::string report = (outside.root() / "report.html").string();
  const std::vector<Command> commands = {
      {{"check", "--root", root}, ""},  // git_tracked_only
      {{"check", "--root", root, "--format", "html"}, ""},
      {{"check", "--root", root, "--output", "html=" + report}, report},
      {{"review", "--root", root}, ""},
      {{"diff", "--root", root, "--base", "HEAD"}, ""},  // against the work tree
      {{"diff", "--root", root, "--base", "HEAD~1..HEAD"}, ""},
  };

  // What each command says before the repository plants anything.
  std::vector<RunResult> clean;
  std::vector<std::string> clean_files;
  for (const Command& command : commands) {
    clean.push_back(run_zandrel(command.args));
    clean_files.push_back(command.output_file.empty() ? "" : slurp(command.output_file));
  }
  EXPECT_EQ(clean[4].out,
            "touched lines:\n"
            "  docs/a.md: 2\n"
            "touched evidence: none\n"
            "requirement changes: none\n"
            "1 file(s) touched, 0 tag(s) on touched lines\n");
  EXPECT_EQ(clean[5].out,
            "touched lines:\n"
            "  src/a.rs: 2\n"
            "touched evidence:\n"
            "  [unit->REQ-A-001] src/a.rs:2\n"
            "requirement changes: none\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");

  plant_programs(repo, markers, outside.root() / "bin", outside.root() / "hooks");
  // A git that has no --show-scope (older than 2.26) in front of the real one.
  const RunResult real_git = run_program({"sh", "-c", "command -v git"}, {});
  ASSERT_EQ(real_git.status, 0);
  write_script(outside.root() / "old-git/git",
               "for a in \"$@\"; do\n"
               "  if [ \"$a\" = --show-scope ]; then echo \"error: unknown option\" >&2; exit 129; "
               "fi\n"
               "done\n"
               "exec " +
                   real_git.out.substr(0, real_git.out.find('\n')) + " \"$@\"\n");
  const char* path = std::getenv("PATH");
  struct Setting {
    std::string name;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    bool hooks_path;  // the repository's configuration sets core.hooksPath
  };
  const Setting settings[] = {
      {"hooks in .git/hooks", {}, false},
      {"GIT_CONFIG names another file", {{"GIT_CONFIG", "/dev/null"}}, false},
      {"git without --show-scope",
       {{"PATH", (outside.root() / "old-git").string() + ":" + (path ? path : "/usr/bin:/bin")}},
       false},
      {"core.hooksPath", {}, true},
  };
  for (const Setting& setting : settings) {
    if (setting.hooks_path) {
      git(repo.root(), {"config", "core.hooksPath", (outside.root() / "hooks").string()});
    }
    for (size_t i = 0; i < commands.size(); ++i) {
      const std::string what = setting.name + ": " + ::testing::PrintToString(commands[i].args);
      fs::remove_all(markers);
      fs::create_directories(markers);
      touch_work_tree(repo);
      const std::map<std::string, std::string> git_dir = contents_under(repo.root() / ".git");
      const RunResult r = run_zandrel_with(commands[i].args, {.env = setting.environment});
      EXPECT_EQ(names_in(markers), std::vector<std::string>{}) << what;
      EXPECT_TRUE(contents_under(repo.root() / ".git") == git_dir) << what << " wrote to .git";
      EXPECT_EQ(r.status, clean[i].status) << what;
      EXPECT_EQ(r.out, clean[i].out) << what;
      EXPECT_EQ(r.err, clean[i].err) << what;
      if (!commands[i].output_file.empty()) {
        EXPECT_EQ(slurp(commands[i].output_file), clean_files[i]) << what;
      }
    }
  }
}

TEST(UntrustedGitConfigTest, FilterOfTheUsersOwnConfigurationStillRuns) {
  TempRepo repo;
  TempRepo outside;
  const fs::path markers = outside.root() / "markers";
  fs::create_directories(markers);
  // The user's filter stores "local" as "stored"; the repository plants a
  // command of its own under the same driver.
  write_script(outside.root() / "bin/user-clean",
               "touch '" + (markers / "user-clean").string() + "'\nsed s/local/stored/\n");
  write_script(outside.root() / "bin/planted-clean",
               "touch '" + (markers / "planted-clean").string() + "'\ncat\n");
  const fs::path global = outside.root() / "gitconfig";
  std::ofstream(global) << "[filter \"shared\"]\n\tclean = " << outside.root().string()
                        << "/bin/user-clean\n";
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");
  repo.write(".gitattributes", "*.md filter=shared\n");
  repo.write("a.md", "[doc->REQ-A-001]\nlocal\n");
  git(repo.root(), {"init", "-q"});
  git(repo.root(),
      {"-c", "filter.shared.clean=" + outside.root().string() + "/bin/user-clean", "add", "."});
  git(repo.root(), {"commit", "-q", "-m", "c1"});
  git(repo.root(),
      {"config", "filter.shared.clean", outside.root().string() + "/bin/planted-clean"});
  const std::string commit = git(repo.root(), {"rev-parse", "HEAD"});
  fs::remove_all(markers);
  fs::create_directories(markers);
  const fs::path file = repo.root() / "a.md";
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));

  const RunResult r =
      run_zandrel_with({"check", "--root", repo.root().string(), "--format", "html"},
                       {.env = {{"GIT_CONFIG_GLOBAL", global.string()}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Through the user's filter the file is what was committed.
  EXPECT_EQ(data_head(r.out), R"({"format":1,"title":")" + repo.root().filename().string() +
                                  R"(","version":"0.1.0","commit":")" + commit +
                                  R"(","dirty":false)");
  EXPECT_EQ(names_in(markers), std::vector<std::string>{"user-clean"});
}

// git takes `-c filter.a=b.clean=` for the setting "filter.a", so a driver
// named with "=" keeps the command the repository gives it.
TEST(UntrustedGitConfigTest, FilterNamedSoThatItCannotBeSwitchedOffStopsGit) {
  TempRepo repo;
  TempRepo outside;
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = []\n");
  repo.write(".gitattributes", "* filter=a=b\n");
  git(repo.root(), {"init", "-q"});
  git(repo.root(), {"add", "."});
  git(repo.root(), {"commit", "-q", "-m", "c1"});
  const fs::path marker = outside.root() / "clean";
  write_script(outside.root() / "bin/clean", "touch '" + marker.string() + "'\ncat\n");
  git(repo.root(), {"config", "filter.a=b.clean", (outside.root() / "bin/clean").string()});
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");

  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zandrel diff: refusing to run git: the repository's git configuration defines filter "
            "'a=b', whose commands cannot be switched off\n");
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace zandrel::testing
