// End-to-end runs of `zandrel diff --base` on real git repositories: the
// range forms of pull requests, revisions checked before use, a base
// without a manifest, shallow clones, and the variables git sets for hooks.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

// Builds git repositories commit by commit, runs the command on them as a child process, and
// compares exit status, standard output and standard error with fixed text. Most tests start from
// write_history, whose two diverged branches give the range forms different answers. The expected
// reports quote line numbers, so they hold only as long as the manifests and sources written here
// keep their exact layout. Setup steps go through git, which fails the test on an error, while
// git_in hands the result back where the caller needs the output or expects a failure.
RunResult git_in(const fs::path& dir, std::vector<std::string> args) {
  // The -c options must stand before the subcommand, hence the insertion at the front. They make a
  // commit work on a machine with no identity configured or with signing switched on, and they fix
  // the name of the first branch, which write_history later checks out as main.
  args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com",
                             "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
  return run_program(args, dir);
}

// Runs git in `dir` and fails the test when git does.
void git(const fs::path& dir, const std::vector<std::string>& args) {
  const RunResult r = git_in(dir, args);
  // A fatal assertion leaves only this helper, not the test that called it: after a failed setup
  // step the test runs on, so the first failure reported is the one to read.
  ASSERT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
}

std::string requirements(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text;
  for (const auto& [id, title] : entries) {
    text += "[[requirements]]\nid = \"" + id + "\"\ntitle = \"" + title + "\"\n";
  }
  return text;
}

// main: c1 declares A and B; c3 adds D. feature (from c1, checked out): c2
// retitles A, adds C and adds a unit tag on line 2 of src/a.rs.
void write_history(const TempRepo& repo) {
  const fs::path& root = repo.root();
  repo.write("zandrel.toml", requirements({{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}}));
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
  git(root, {"init", "-q"});
  git(root, {"add", "."});
  git(root, {"commit", "-q", "-m", "c1"});
  // Branching before c3 is committed makes c1 the merge base of the two branches.
  git(root, {"checkout", "-q", "-b", "feature"});
  repo.write(
      "zandrel.toml",
      requirements({{"REQ-A-001", "Alpha two"}, {"REQ-B-001", "Beta"}, {"REQ-C-001", "Gamma"}}));
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n// [unit->REQ-A-001]\n");
  git(root, {"commit", "-q", "-a", "-m", "c2"});
  git(root, {"checkout", "-q", "main"});
  repo.write("zandrel.toml",
             requirements({{"REQ-A-001", "Alpha"}, {"REQ-B-001", "Beta"}, {"REQ-D-001", "Delta"}}));
  git(root, {"commit", "-q", "-a", "-m", "c3"});
  // Leaves HEAD and the work tree on feature. The cases with an empty end, with HEAD or with a
  // single revision depend on it.
  git(root, {"checkout", "-q", "feature"});
}

// What feature changes since it left main: the diff from the merge base.
constexpr const char* SINCE_MERGE_BASE =
    "touched lines:\n"
    "  src/a.rs: 2\n"
    "  zandrel.toml: 3, 7-9\n"
    "touched evidence:\n"
    "  [unit->REQ-A-001] src/a.rs:2\n"
    "requirement changes:\n"
    "  added REQ-C-001\n"
    "  retitled REQ-A-001: \"Alpha\" -> \"Alpha two\"\n"
    "2 file(s) touched, 1 tag(s) on touched lines\n";

// How feature differs from main's tip, which has gained REQ-D-001 meanwhile.
constexpr const char* AGAINST_MAIN_TIP =
    "touched lines:\n"
    "  src/a.rs: 2\n"
    "  zandrel.toml: 3, 8-9\n"
    "touched evidence:\n"
    "  [unit->REQ-A-001] src/a.rs:2\n"
    "requirement changes:\n"
    "  added REQ-C-001\n"
    "  removed REQ-D-001\n"
    "  retitled REQ-A-001: \"Alpha\" -> \"Alpha two\"\n"
    "2 file(s) touched, 1 tag(s) on touched lines\n";

// Three dots must diff from the merge base c1, two dots from main's tip, and the base manifest
// must come from that same commit. If the manifest were read from main's tip for main...feature,
// REQ-D-001 would wrongly show up as removed.
TEST(DiffBaseTest, RangesDiffAndReadTheBaseManifestWhereGitWould) {
  TempRepo repo;
  write_history(repo);
  struct Case {
    std::string base;
    std::string out;
  };
  // In the last case the lines come from main, where c3 added 7-9, but the requirement changes
  // still compare c1's manifest with the one on disk, which is feature's. That is why it reports
  // REQ-C-001 and not REQ-D-001.
  const Case cases[] = {
      {"main...feature", SINCE_MERGE_BASE},
      {"main...", SINCE_MERGE_BASE},  // an empty end is HEAD
      {"main...HEAD", SINCE_MERGE_BASE},
      {"main..feature", AGAINST_MAIN_TIP},
      {"main..", AGAINST_MAIN_TIP},
      {"main", AGAINST_MAIN_TIP},  // against the work tree, which is feature's
      {"feature...main",
       "touched lines:\n"
       "  zandrel.toml: 7-9\n"
       "touched evidence: none\n"
       "requirement changes:\n"
       "  added REQ-C-001\n"
       "  retitled REQ-A-001: \"Alpha\" -> \"Alpha two\"\n"
       "1 file(s) touched, 0 tag(s) on touched lines\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", c.base});
    EXPECT_EQ(r.status, 0) << c.base << "\n" << r.err;
    EXPECT_EQ(r.err, "") << c.base;
    EXPECT_EQ(r.out, c.out) << c.base;
  }
}

TEST(DiffBaseTest, BadBasesExitTwoWithOneLine) {
  TempRepo repo;
  write_history(repo);
  // A commit with no history shared with the others.
  const RunResult tree = git_in(repo.root(), {"rev-parse", "HEAD^{tree}"});
  // commit-tree without a parent makes a root commit. It reuses HEAD's tree, so it differs from
  // the other commits in history and not in content. The cut at the newline removes the line end
  // that git prints after the hash.
  const RunResult orphan =
      git_in(repo.root(), {"commit-tree", tree.out.substr(0, tree.out.find('\n')), "-m", "orphan"});
  ASSERT_EQ(orphan.status, 0) << orphan.err;
  git(repo.root(), {"branch", "lonely", orphan.out.substr(0, orphan.out.find('\n'))});

  struct Case {
    std::string base;
    std::string err;
  };
  // An unknown end of a range is named alone, but a refusal quotes the whole argument, whichever
  // end begins with the dash. HEAD:zandrel.toml and HEAD^{tree} do resolve in git, to a blob and a
  // tree; they are turned down because a base has to be a commit.
  const Case cases[] = {
      {"no-such-branch", "zandrel diff: not a revision: no-such-branch\n"},
      {"main...no-such-branch", "zandrel diff: not a revision: no-such-branch\n"},
      {"no-such-branch..main", "zandrel diff: not a revision: no-such-branch\n"},
      {"HEAD:zandrel.toml", "zandrel diff: not a revision: HEAD:zandrel.toml\n"},
      {"HEAD^{tree}", "zandrel diff: not a revision: HEAD^{tree}\n"},
      {"lonely...main", "zandrel diff: no merge base of lonely and main: they share no history\n"},
      {"main..-p",
       "zandrel diff: refusing base revision 'main..-p': a revision may not begin with '-'\n"},
      {"--output=x...main",
       "zandrel diff: refusing base revision '--output=x...main': a revision may not begin "
       "with '-'\n"},
      {"", "zandrel diff: refusing base revision '': a revision may not be empty\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", c.base});
    EXPECT_EQ(r.status, 2) << c.base;
    EXPECT_EQ(r.out, "") << c.base;
    // Comparing the whole of standard error, not just its start, also proves that no message of
    // git's own leaks out beside the one line.
    EXPECT_EQ(r.err, c.err) << c.base;
  }
}

TEST(DiffBaseTest, OutsideAGitWorkTreeSaysSoInOneLine) {
  TempRepo repo;
  repo.write("zandrel.toml", requirements({{"REQ-A-001", "Alpha"}}));
  // Git looks for a repository in the parent directories too. The ceiling stops that search at the
  // parent of the root, so a repository that happens to enclose the temporary directory cannot
  // change the outcome.
  const fs::path ceiling = repo.root().parent_path();
  const RunResult r =
      run_program({"env", "GIT_CEILING_DIRECTORIES=" + ceiling.string(), ZANDREL_BINARY, "diff",
                   "--root", repo.root().string(), "--base", "HEAD"},
                  {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zandrel diff: not a git work tree: " + repo.root().string() + "\n");
}

TEST(DiffBaseTest, ShallowCloneSaysTheHistoryIsMissingAndHowToFetchIt) {
  TempRepo origin;
  write_history(origin);
  TempRepo scratch;
  const fs::path clone = scratch.root() / "clone";
  git(scratch.root(), {"clone", "-q", "--depth", "1", "--no-single-branch", "--branch", "feature",
                       "file://" + origin.root().string(), clone.string()});
  const std::string advice =
      "fetch it with 'git fetch --unshallow' (or 'git fetch origin BRANCH' for a branch that was "
      "not fetched)\n";
  struct Case {
    std::string base;
    std::string err;
  };
  const Case cases[] = {
      {"HEAD~1",
       "zandrel diff: not a revision: HEAD~1; this clone is shallow, so the history that holds "
       "it may be missing: " +
           advice},
      {"origin/main...HEAD",
       "zandrel diff: no merge base of origin/main and HEAD; this clone is shallow, so the "
       "history that joins them may be missing: " +
           advice},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel({"diff", "--root", clone.string(), "--base", c.base});
    EXPECT_EQ(r.status, 2) << c.base;
    EXPECT_EQ(r.out, "") << c.base;
    EXPECT_EQ(r.err, c.err);
  }
  // The advice works.
  git(clone, {"fetch", "-q", "--unshallow"});
  // With c1 fetched the merge base can be found, and HEAD is feature's tip, so the report equals
  // the one for main...feature in the full repository.
  const RunResult r =
      run_zandrel({"diff", "--root", clone.string(), "--base", "origin/main...HEAD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SINCE_MERGE_BASE);
}

TEST(DiffBaseTest, RepositoryGitRefusesForItsOwnerKeepsGitsAdvice) {
  TempRepo repo;
  write_history(repo);
  // Changing the owner takes privileges an ordinary account lacks, so there the test is skipped
  // and not failed.
  const RunResult chown = run_program({"chown", "-R", "65534:65534", repo.root().string()}, {});
  if (chown.status != 0) GTEST_SKIP() << "cannot give the repository away: " << chown.err;
  // Asks git itself whether it refuses the repository, as a safe.directory setting on the machine
  // may allow it. Without a refusal there is no message to look for.
  if (git_in(repo.root(), {"rev-parse", "HEAD"}).status == 0) {
    GTEST_SKIP() << "git trusts repositories of any owner here";
  }
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("zandrel diff: fatal: detected dubious ownership in repository"))
      << r.err;
  EXPECT_NE(r.err.find("git config --global --add safe.directory " + repo.root().string()),
            std::string::npos)
      << r.err;
}

TEST(DiffBaseTest, BaseWithoutAManifestAddsEveryRequirement) {
  TempRepo repo;
  repo.write("src/a.rs", "fn a() {}\n");
  git(repo.root(), {"init", "-q"});
  git(repo.root(), {"add", "."});
  git(repo.root(), {"commit", "-q", "-m", "before zandrel"});
  // Never added to git, and git diff leaves out untracked files, so the report shows no touched
  // lines for the manifest although its requirements count as added. The entries stand in reverse
  // order to show that the report sorts them by id.
  repo.write("zandrel.toml", requirements({{"REQ-B-001", "Beta"}, {"REQ-A-001", "Alpha"}}));
  repo.write("src/a.rs", "fn a() {}\n// [impl->REQ-A-001]\n");
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "touched lines:\n"
            "  src/a.rs: 2\n"
            "touched evidence:\n"
            "  [impl->REQ-A-001] src/a.rs:2\n"
            "requirement changes:\n"
            "  added REQ-A-001\n"
            "  added REQ-B-001\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");
}

// Regression cases: inputs that once read another revision, path or
// repository than the one meant.
TEST(DiffBaseTest, PathNamedLikeTheBranchIsNoRevision) {
  TempRepo repo;
  write_history(repo);
  // With a file of that name present, git calls a bare main ambiguous between revision and path
  // unless the command line settles which is meant. The file is untracked and so stays out of the
  // report.
  repo.write("main", "a file named like the branch\n");
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", "main"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, AGAINST_MAIN_TIP);
}

TEST(DiffBaseTest, BaseManifestIsTheOneOfTheRootDirectory) {
  // A repository holding several projects: the root is a subdirectory.
  TempRepo repo;
  repo.write("zandrel.toml", requirements({{"REQ-TOP-001", "Top"}}));
  repo.write("svc/zandrel.toml", requirements({{"REQ-SVC-001", "Service"}}));
  git(repo.root(), {"init", "-q"});
  git(repo.root(), {"add", "."});
  git(repo.root(), {"commit", "-q", "-m", "c1"});
  repo.write("svc/zandrel.toml",
             requirements({{"REQ-SVC-001", "Service"}, {"REQ-SVC-002", "Second"}}));
  // Paths are reported relative to the root, so the file is zandrel.toml and not svc/zandrel.toml.
  // Had the base manifest been read from the top of the repository, REQ-TOP-001 would appear as
  // removed and REQ-SVC-001 as added.
  const RunResult r =
      run_zandrel({"diff", "--root", (repo.root() / "svc").string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "touched lines:\n"
            "  zandrel.toml: 4-6\n"
            "touched evidence: none\n"
            "requirement changes:\n"
            "  added REQ-SVC-002\n"
            "1 file(s) touched, 0 tag(s) on touched lines\n");
}

TEST(DiffBaseTest, HookVariablesDoNotRedirectGitAwayFromTheRoot) {
  TempRepo repo;
  write_history(repo);
  TempRepo other;
  other.write("zandrel.toml", requirements({{"REQ-X-001", "Elsewhere"}}));
  git(other.root(), {"init", "-q"});
  git(other.root(), {"add", "."});
  git(other.root(), {"commit", "-q", "-m", "other"});
  const std::string other_git = (other.root() / ".git").string();
  // These variables override git's own search for a repository. The other one has no branch
  // feature, so following them could not produce the expected report. Passing them through env
  // keeps them out of the test process and its own git calls.
  const RunResult r = run_program(
      {"env", "GIT_DIR=" + other_git, "GIT_WORK_TREE=" + other.root().string(),
       "GIT_INDEX_FILE=" + other_git + "/index", "GIT_OBJECT_DIRECTORY=" + other_git + "/objects",
       ZANDREL_BINARY, "diff", "--root", repo.root().string(), "--base", "main...feature"},
      {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, SINCE_MERGE_BASE);
}

}  // namespace
}  // namespace zandrel::testing
