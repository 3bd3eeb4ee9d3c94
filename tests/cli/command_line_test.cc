// End-to-end runs of the command line itself: the manifest found from a
// subdirectory, and the messages for a mistyped command or option and a
// diff without an input.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* MANIFEST =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha sends the beta reply\"\n"
    "required_stages = [\"doc\", \"impl\"]\n";

// A repository whose evidence sits in a subdirectory, and a nested one with
// a manifest of its own.
void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml", MANIFEST);
  repo.write("docs/a.md", "[doc->REQ-A-001]\n");
  repo.write("src/deep/a.rs", "// [impl->REQ-A-001]\n");
  // A manifest below another one: from svc/src the search meets this one first and must stop
  // there, not go on to the outer repository.
  repo.write("svc/zandrel.toml", "[[requirements]]\nid = \"REQ-S-001\"\n");
  repo.write("svc/src/s.rs", "// [impl->REQ-S-001]\n");
}

// Takes its expected values from the program itself. Each command is run once with an explicit
// root and once from a subdirectory, and the two runs must agree in status and both streams. For
// example, a check from svc/src must equal a check with the root set to svc.
TEST(RootSearchTest, EachCommandFindsTheNearestManifestUpwards) {
  TempRepo repo;
  write_repo(repo);
  const std::string root = repo.root().string();
  struct Case {
    std::vector<std::string> args;
    std::string cwd;       // where the command runs, relative to the repository
    std::string manifest;  // the directory whose manifest it must use
  };
  const Case cases[] = {
      {{"check"}, "", ""},
      {{"check"}, "src/deep", ""},
      {{"check", "--format", "json"}, "src/deep", ""},
      {{"check"}, "svc/src", "svc"},
      {{"lint"}, "docs", ""},
      {{"review"}, "src", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> with_root = c.args;
    // An empty manifest field leaves the path at the repository root.
    with_root.insert(with_root.end(), {"--root", (repo.root() / c.manifest).string()});
    const RunResult expected = run_zandrel(with_root);
    const RunResult r = run_zandrel(c.args, "", repo.root() / c.cwd);
    EXPECT_EQ(r.status, expected.status) << c.cwd << r.err;
    EXPECT_EQ(r.err, expected.err) << c.cwd;
    EXPECT_EQ(r.out, expected.out) << c.cwd;
    // Without this, two runs that both printed nothing would count as equal.
    EXPECT_NE(r.out, "") << c.cwd;
  }
}

TEST(RootSearchTest, ReportPathsStayRelativeToTheManifestAndInputsToTheCurrentDirectory) {
  TempRepo repo;
  write_repo(repo);
  repo.write("src/deep/change.diff",
             "--- a/src/deep/a.rs\n+++ b/src/deep/a.rs\n@@ -0,0 +1 @@\n+// [impl->REQ-A-001]\n");
  // The diff file is named relative to src/deep, where the command runs, while the paths in the
  // expected report start at the manifest's directory. Resolving both against the same directory
  // would break one or the other.
  const RunResult r =
      run_zandrel({"diff", "--diff-file", "change.diff"}, "", repo.root() / "src/deep");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "touched lines:\n"
            "  src/deep/a.rs: 1\n"
            "touched evidence:\n"
            "  [impl->REQ-A-001] src/deep/a.rs:1\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");
}

TEST(RootSearchTest, ExplicitRootIsTheOnlyPlaceLookedAt) {
  TempRepo repo;
  write_repo(repo);
  // The file exists only to create the directory, which is left without a manifest.
  repo.write("empty/readme.md", "");
  // The working directory does hold a valid manifest one level above the named root. If an
  // explicit root also searched upwards, this run would find it instead of failing.
  const RunResult r = run_zandrel({"check", "--root", "empty"}, "", repo.root());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "manifest_error: cannot read zandrel.toml (No such file or directory (os error 2))\n");
}

TEST(RootSearchTest, NoManifestUpToTheFileSystemRootNamesEveryDirectorySearched) {
  TempRepo repo;
  repo.write("a/b/readme.md", "");
  // The temporary directory may be reached through a symbolic link. Resolving it first makes the
  // expected list use real directory names.
  const fs::path start = fs::canonical(repo.root() / "a/b");
  std::string searched;
  // Builds the expected list from the start directory outwards, the order in which the message
  // names them. For /tmp/x/a/b it gives /tmp/x/a/b, /tmp/x/a, /tmp/x, /tmp and /.
  for (fs::path dir = start;; dir = dir.parent_path()) {
    // Looks at the entry itself without following links, so a dangling link named zandrel.toml
    // counts as well. Such an entry in an outer directory would change what the command finds, and
    // the test is skipped.
    if (fs::exists(fs::symlink_status(dir / "zandrel.toml"))) {
      GTEST_SKIP() << "a manifest above the temporary directory: " << dir;
    }
    searched += (searched.empty() ? "" : ", ") + dir.string();
    // The parent of the file system root is the root itself, so this ends the loop after the root
    // has been added.
    if (dir == dir.parent_path()) break;
  }
  for (const std::string command : {"check", "lint", "review"}) {
    const RunResult r = run_zandrel({command}, "", start);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err, "manifest_error: cannot find zandrel.toml; searched " + searched +
                         "; create one with 'zandrel init' or name the repository root with "
                         "--root DIR\n")
        << command;
  }
}

TEST(CommandLineTest, UnknownCommandSuggestsTheNearestOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The slips cover a missing letter, swapped letters, an extra letter and a wrong capital. The
  // last word is close to no command, so the message lists them all instead of guessing.
  const Case cases[] = {
      {{"chek"}, "zandrel: unknown command 'chek'; did you mean 'check'?\n"},
      {{"reveiw", "--root", "."}, "zandrel: unknown command 'reveiw'; did you mean 'review'?\n"},
      {{"dif", "--base", "HEAD"}, "zandrel: unknown command 'dif'; did you mean 'diff'?\n"},
      {{"Lint"}, "zandrel: unknown command 'Lint'; did you mean 'lint'?\n"},
      {{"innit"}, "zandrel: unknown command 'innit'; did you mean 'init'?\n"},
      {{"frobnicate"},
       "zandrel: unknown command 'frobnicate'; the commands are check, lint, review, diff, "
       "init, ack\n"},
  };
  for (const Case& c : cases) {
    // The arguments after the mistyped command must not change the message, as the cases with
    // --root and --base show.
    const RunResult r = run_zandrel(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CommandLineTest, MistypedOptionSuggestsTheNearestOneOfItsCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The message names only the option, even when a value is attached with an equals sign. Its
  // prefix tells which command's options were compared; --verison comes before any command, so its
  // prefix is the bare program name.
  const Case cases[] = {
      {{"check", "--formt", "json"},
       "zandrel check: unknown option '--formt'; did you mean '--format'?\n"},
      {{"check", "--formt=json"},
       "zandrel check: unknown option '--formt'; did you mean '--format'?\n"},
      {{"check", "--fail-no", "must"},
       "zandrel check: unknown option '--fail-no'; did you mean '--fail-on'?\n"},
      {{"check", "--ouptut", "json=r.json"},
       "zandrel check: unknown option '--ouptut'; did you mean '--output'?\n"},
      {{"lint", "--stirct"}, "zandrel lint: unknown option '--stirct'; did you mean '--strict'?\n"},
      {{"review", "--jbos", "2"},
       "zandrel review: unknown option '--jbos'; did you mean '--jobs'?\n"},
      {{"diff", "--bsae", "HEAD"},
       "zandrel diff: unknown option '--bsae'; did you mean '--base'?\n"},
      {{"init", "--from-tag"},
       "zandrel init: unknown option '--from-tag'; did you mean '--from-tags'?\n"},
      {{"init", "--id-prefx", "SWR-"},
       "zandrel init: unknown option '--id-prefx'; did you mean '--id-prefix'?\n"},
      {{"--verison"}, "zandrel: unknown option '--verison'; did you mean '--version'?\n"},
      // The first mistyped option is the one named.
      {{"check", "--strct", "--formt", "json"},
       "zandrel check: unknown option '--strct'; did you mean '--strict'?\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// An option of another command, or one nothing is near, keeps the parser's
// own message.
TEST(CommandLineTest, UnknownOptionWithNothingNearKeepsTheParsersMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The second case uses an option that belongs to review. Lint must not suggest it, and the
  // parser then reports the option together with its leftover value.
  const Case cases[] = {
      {{"check", "--frobnicate"},
       "The following argument was not expected: --frobnicate\n"
       "Run with --help for more information.\n"},
      {{"lint", "--jobs", "2"},
       "The following arguments were not expected: 2 --jobs\n"
       "Run with --help for more information.\n"},
      {{"init", "-x"},
       "The following argument was not expected: -x\nRun with --help for more information.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CommandLineTest, DiffWithoutAnInputSaysWhatItNeeds) {
  // The format option is valid, so the missing input is the only thing left to complain about.
  const RunResult r = run_zandrel({"diff", "--format", "json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The error is plain text on standard error even though JSON was requested.
  EXPECT_EQ(r.err,
            "zandrel diff needs --diff-file FILE or --base REV\n"
            "Run with --help for more information.\n");
}

// Regression: what the parser said before stays as it was.
TEST(CommandLineTest, MissingCommandAndFlagsBeforeItAreUnchanged) {
  // The empty list leaves only the program name on the command line. That is a usage error with
  // status 2, whereas the version flag needs no command and exits 0.
  const RunResult none = run_zandrel({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "A subcommand is required\nRun with --help for more information.\n");
  const RunResult version = run_zandrel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace zandrel::testing
