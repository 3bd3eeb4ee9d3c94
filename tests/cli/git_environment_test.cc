// End-to-end: each variable that points git at another repository, work
// tree, index, object store or history, set on its own (as git sets some of
// them for its hooks), leaves every command that runs git saying what it
// says in a clean environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/git_repo.h"
#include "cli/stream_runner.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

std::string manifest(const std::vector<std::pair<std::string, std::string>>& requirements) {
  std::string text = "[scan]\ngit_tracked_only = true\n";
  for (const auto& [id, title] : requirements) {
    text += "[[requirements]]\nid = \"" + id + "\"\ntitle = \"" + title + "\"\n";
  }
  return text;
}

// main: c1 declares A and B; c3 adds D. feature (from c1, checked out): c2
// adds C and a unit tag. The work tree changes src/a.rs again. A replace
// ref gives c1's manifest a requirement R that it does not hold.
struct History {
  std::string c2;
};

History write_history(const TempRepo& repo, const fs::path& scratch) {
  const fs::path& root = repo.root();
  repo.write("zandrel.toml", manifest({{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}}));
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
  git(root, {"init", "-q"});
  git(root, {"add", "."});
  git(root, {"commit", "-q", "-m", "c1"});
  git(root, {"checkout", "-q", "-b", "feature"});
  repo.write("zandrel.toml",
             manifest({{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}, {"REQ-C-001", "Gamma"}}));
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n// [unit->REQ-A-001]\n");
  git(root, {"commit", "-q", "-a", "-m", "c2"});
  History history{.c2 = git(root, {"rev-parse", "HEAD"})};
  git(root, {"checkout", "-q", "main"});
  repo.write("zandrel.toml",
             manifest({{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}, {"REQ-D-001", "Delta"}}));
  git(root, {"commit", "-q", "-a", "-m", "c3"});
  git(root, {"checkout", "-q", "feature"});
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n// [unit->REQ-A-001]\n// more\n");

  const fs::path replacement = scratch / "replacement.toml";
  std::ofstream(replacement) << manifest(
      {{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}, {"REQ-R-001", "Replaced"}});
  const std::string replaced = git(root, {"rev-parse", "main~1:zandrel.toml"});
  git(root, {"replace", replaced, git(root, {"hash-object", "-w", replacement.string()})});
  return history;
}

TEST(GitEnvironmentTest, EachRedirectingVariableAloneChangesNothing) {
  TempRepo repo;
  TempRepo other;
  TempRepo scratch;
  const History history = write_history(repo, scratch.root());
  other.write("zandrel.toml", manifest({{"REQ-X-001", "Elsewhere"}}));
  other.write("x.rs", "// [impl->REQ-X-001]\n");
  git(other.root(), {"init", "-q"});
  git(other.root(), {"add", "."});
  git(other.root(), {"commit", "-q", "-m", "other"});
  const std::string foreign = git(other.root(), {"rev-parse", "HEAD"});
  const std::string other_git = (other.root() / ".git").string();
  // A history that ends at c2: no merge base of main and feature.
  std::ofstream(scratch.root() / "cut") << history.c2 << "\n";
  const std::string cut = (scratch.root() / "cut").string();

  const std::string root = repo.root().string();
  const std::vector<std::vector<std::string>> commands = {
      {"check", "--root", root},                      // the tracked files
      {"check", "--root", root, "--format", "html"},  // the commit and the dirty flag
      {"diff", "--root", root, "--base", "main...feature"},
      {"diff", "--root", root, "--base", "main"},   // against the work tree
      {"diff", "--root", root, "--base", foreign},  // a commit of another repository
  };
  std::vector<RunResult> clean;
  for (const std::vector<std::string>& command : commands) clean.push_back(run_zandrel(command));
  // The fixture is what the rows need: files git lists, a replaced object,
  // a merge base, and no commit of the other repository.
  EXPECT_NE(clean[0].out.find("src/a.rs:2"), std::string::npos) << clean[0].out;
  EXPECT_NE(clean[1].out.find(R"("dirty":true)"), std::string::npos);
  EXPECT_NE(clean[2].out.find("removed REQ-R-001"), std::string::npos) << clean[2].out;
  EXPECT_EQ(clean[4].err, "zandrel diff: not a revision: " + foreign + "\n");

  // GIT_PREFIX and GIT_IMPLICIT_WORK_TREE change nothing on their own.
  struct Row {
    std::string variable;
    std::string value;
  };
  const Row rows[] = {
      {"GIT_DIR", other_git},
      {"GIT_WORK_TREE", other.root().string()},
      {"GIT_INDEX_FILE", (scratch.root() / "no-index").string()},
      {"GIT_INDEX_FILE", "no-index"},  // relative, as git may set it for a hook
      {"GIT_COMMON_DIR", other_git},
      {"GIT_OBJECT_DIRECTORY", other_git + "/objects"},
      {"GIT_ALTERNATE_OBJECT_DIRECTORIES", other_git + "/objects"},
      {"GIT_INTERNAL_SUPER_PREFIX", "elsewhere/"},
      {"GIT_GRAFT_FILE", cut},
      {"GIT_SHALLOW_FILE", cut},
      {"GIT_NO_REPLACE_OBJECTS", "1"},
      {"GIT_REPLACE_REF_BASE", "refs/elsewhere/"},
  };
  for (const Row& row : rows) {
    for (size_t i = 0; i < commands.size(); ++i) {
      const std::string what =
          row.variable + "=" + row.value + ": " + ::testing::PrintToString(commands[i]);
      const RunResult r = run_zandrel_with(commands[i], {.env = {{row.variable, row.value}}});
      EXPECT_EQ(r.status, clean[i].status) << what;
      EXPECT_EQ(r.out, clean[i].out) << what;
      EXPECT_EQ(r.err, clean[i].err) << what;
    }
  }
}

}  // namespace
}  // namespace zandrel::testing
