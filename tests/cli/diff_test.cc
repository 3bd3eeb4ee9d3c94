// End-to-end runs of `zandrel diff`, from diff files and from a real git
// repository.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// Runs the command on a prepared diff file, on standard input and on real repositories, and checks
// the text, JSON and prompt forms of the result. MANIFEST, SOURCE and DIFF belong together: SOURCE
// is the file as it stands after DIFF, so a change to one has to be carried into the other and
// into the expected line numbers. Tests that need git build their own repository and do not use
// write_repo.
constexpr const char* MANIFEST =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\nrequired_stages = [\"impl\"]\n";

// The tag on line 1 predates the change; the change adds lines 2 and 3, and
// with them the unit tag. The hunk carries a context line, which counts.
constexpr const char* SOURCE = "// [impl->REQ-A-001]\nfn one() {}\n// [unit->REQ-A-001]\n";
constexpr const char* DIFF =
    "diff --git a/src/a.rs b/src/a.rs\n"
    "index 1111111..2222222 100644\n"
    "--- a/src/a.rs\n"
    "+++ b/src/a.rs\n"
    "@@ -1,1 +1,3 @@\n"
    " // [impl->REQ-A-001]\n"
    "+fn one() {}\n"
    "+// [unit->REQ-A-001]\n";

void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml", MANIFEST);
  repo.write("src/a.rs", SOURCE);
  repo.write("change.diff", DIFF);
}

// [unit->ZR-DIFF-001]
TEST(DiffCommandTest, JsonListsTouchedLinesAndTheTagsOnThem) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--diff-file",
                                   (repo.root() / "change.diff").string(), "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // JSON lists touched lines one by one, where the text form folds them into 2-3. Without a base
  // there is no requirementChanges key at all, rather than an empty one.
  EXPECT_EQ(r.out, R"({
  "touchedLines": {
    "src/a.rs": [
      2,
      3
    ]
  },
  "touchedEvidence": [
    {
      "requirementId": "REQ-A-001",
      "stage": "unit",
      "path": "src/a.rs",
      "line": 3
    }
  ]
}
)");
}

TEST(DiffCommandTest, TextSummaryReadsTheDiffFromStandardInput) {
  TempRepo repo;
  write_repo(repo);
  // A dash as the file name means standard input, and the second argument is what gets piped in.
  const RunResult r =
      run_zandrel({"diff", "--root", repo.root().string(), "--diff-file", "-"}, DIFF);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "touched lines:\n"
            "  src/a.rs: 2-3\n"
            "touched evidence:\n"
            "  [unit->REQ-A-001] src/a.rs:3\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");
}

TEST(DiffCommandTest, PromptReviewsOnlyTheTouchedTags) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--diff-file",
                                   (repo.root() / "change.diff").string(), "--format", "prompt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("You are reviewing 1 tag placement(s)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("### REQ-A-001 \u2014 Alpha\n- unit  src/a.rs:3\n\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("src/a.rs:1"), std::string::npos) << r.out;
}

// [unit->ZR-DIFF-001]
TEST(DiffCommandTest, BaseManifestFileGivesRequirementChanges) {
  TempRepo repo;
  write_repo(repo);
  repo.write("old.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Old alpha\"\n"
             "[[requirements]]\nid = \"REQ-Z-001\"\n");
  // The piped diff is empty, which shows that requirement changes come from comparing the
  // manifests and need no touched line.
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--diff-file", "-",
                                   "--base-manifest", (repo.root() / "old.toml").string()},
                                  "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "touched lines: none\n"
            "touched evidence: none\n"
            "requirement changes:\n"
            "  removed REQ-Z-001\n"
            "  retitled REQ-A-001: \"Old alpha\" -> \"Alpha\"\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
}

// A retitled requirement is reviewed whole: its tag on an unchanged line
// too, against the new title, which the prompt names with the old one.
TEST(DiffCommandTest, PromptReviewsEveryTagOfARetitledRequirement) {
  TempRepo repo;
  write_repo(repo);
  repo.write("old.toml", "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Old alpha\"\n");
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--diff-file",
                                   (repo.root() / "change.diff").string(), "--base-manifest",
                                   (repo.root() / "old.toml").string(), "--format", "prompt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("You are reviewing 2 tag placement(s)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("### REQ-A-001 \u2014 Alpha\n"
                       "- impl  src/a.rs:1\n"
                       "- unit  src/a.rs:3\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("## Requirements this change adds or retitles\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n- REQ-A-001 \u2014 Alpha (retitled from: Old alpha)\n\n## How to "
                       "report back\n"),
            std::string::npos)
      << r.out;
}

TEST(DiffCommandTest, BaseRevisionOfARealGitRepository) {
  TempRepo repo;
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com",
                               "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
    const RunResult r = run_program(args, repo.root());
    // The assertion returns from the lambda alone, so the test body carries on after a failed git
    // command.
    ASSERT_EQ(r.status, 0) << r.err;
  };
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n"
             "[[requirements]]\nid = \"REQ-B-001\"\ntitle = \"Beta\"\n");
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
  git({"init", "-q"});
  git({"add", "."});
  git({"commit", "-q", "-m", "first"});
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha two\"\n"
             "[[requirements]]\nid = \"REQ-C-001\"\ntitle = \"Gamma\"\n");
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n// [unit->REQ-A-001]\n");

  // The second round of edits is never committed: with HEAD as base the diff runs against the work
  // tree.
  const RunResult r =
      run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD", "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({
  "touchedLines": {
    "src/a.rs": [
      2
    ],
    "zandrel.toml": [
      3,
      5,
      6
    ]
  },
  "touchedEvidence": [
    {
      "requirementId": "REQ-A-001",
      "stage": "unit",
      "path": "src/a.rs",
      "line": 2
    }
  ],
  "requirementChanges": {
    "added": [
      "REQ-C-001"
    ],
    "removed": [
      "REQ-B-001"
    ],
    "retitled": [
      {
        "id": "REQ-A-001",
        "from": "Alpha",
        "to": "Alpha two"
      }
    ]
  }
}
)");
}

TEST(DiffCommandTest, FailuresExitTwoWithAMessage) {
  TempRepo repo;
  write_repo(repo);
  // Valid TOML, but a requirement without an id, so it fails as a manifest and not as a file.
  repo.write("broken.toml", "[[requirements]]\ntitle = \"no id\"\n");
  const std::string root = repo.root().string();
  struct Case {
    std::vector<std::string> args;
    std::string err_start;
  };
  // write_repo creates no git repository, so the unknown revision is checked by no more than the
  // command's prefix. The value --output=/tmp/x has to be refused before git sees it, since git
  // diff would take it as an option and write to that path. The last two cases cover a missing
  // source for the diff and two sources at once.
  const Case cases[] = {
      {{"diff", "--root", root, "--base", "--output=/tmp/x"},
       "zandrel diff: refusing base revision '--output=/tmp/x'"},
      {{"diff", "--root", root, "--diff-file", root + "/missing.diff"},
       "zandrel diff: cannot read " + root +
           "/missing.diff: No such file or directory (os error 2)"},
      {{"diff", "--root", root, "--base", "no-such-revision"}, "zandrel diff: "},
      {{"diff", "--root", root, "--diff-file", "-", "--base-manifest", root + "/broken.toml"},
       "zandrel diff: base manifest: parse manifest at ref: "},
      {{"diff", "--root", root}, "zandrel diff needs --diff-file FILE or --base REV"},
      {{"diff", "--root", root, "--diff-file", "-", "--base", "HEAD"}, "--diff-file excludes"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args) << r.err;
    // Nothing may reach standard output on failure, so a caller that reads the report never gets
    // half of one.
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << ::testing::PrintToString(c.args) << "\n"
                                                << r.err;
  }
}

// ---------------------------------------------------------------------------
// Regression: git quotes names holding a double quote, a backslash or a
// control character (and, unless core.quotePath is off, any non-ASCII name),
// and ends a name holding a space with a tab. The tags such files gained
// were lost; they must be found whichever way git wrote the names.
TEST(DiffCommandTest, FilesWhoseNamesGitQuotesKeepTheirTouchedTags) {
  TempRepo repo;
  TempRepo elsewhere;  // for the diff file, out of the repository's way
  // This helper returns the output, so it has to use EXPECT: a fatal assertion works only in a
  // function that returns void.
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com",
                               "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
    const RunResult r = run_program(args, repo.root());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  // One name for each way git treats them: a backslash, a non-ASCII letter, a space, a double
  // quote and a tab. They stand in the order in which the report sorts its paths.
  const std::vector<std::string> names = {"back\\slash.rs", "caf\u00E9.rs", "my file.rs",
                                          "q\"uote.rs", "tab\tname.rs"};
  // Committed and then left alone, so the manifest does not appear among the touched lines.
  repo.write("zandrel.toml", MANIFEST);
  for (const std::string& name : names) repo.write(name, "// first\n");
  git({"init", "-q"});
  git({"add", "."});
  git({"commit", "-q", "-m", "first"});
  for (const std::string& name : names) repo.write(name, "// first\n// [impl->REQ-A-001]\n");

  // In this raw string the backslashes are the JSON escapes themselves, as the command prints
  // them, while the accented letter appears unescaped. The closing brace is left off because the
  // run with a base goes on with requirementChanges and the runs with a diff file end here.
  const std::string expected = R"({
  "touchedLines": {
    "back\\slash.rs": [
      2
    ],
    "café.rs": [
      2
    ],
    "my file.rs": [
      2
    ],
    "q\"uote.rs": [
      2
    ],
    "tab\tname.rs": [
      2
    ]
  },
  "touchedEvidence": [
    {
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "path": "back\\slash.rs",
      "line": 2
    },
    {
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "path": "café.rs",
      "line": 2
    },
    {
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "path": "my file.rs",
      "line": 2
    },
    {
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "path": "q\"uote.rs",
      "line": 2
    },
    {
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "path": "tab\tname.rs",
      "line": 2
    }
  ])";
  const std::string root = repo.root().string();
  // The command runs git with core.quotePath off: the non-ASCII name comes
  // raw, the others quoted or ended by a tab.
  const RunResult from_git =
      run_zandrel({"diff", "--root", root, "--base", "HEAD", "--format", "json"});
  EXPECT_EQ(from_git.status, 0) << from_git.err;
  // A base was given, so the key is present, with empty lists because the manifest is the same on
  // both sides.
  EXPECT_EQ(from_git.out, expected + R"(,
  "requirementChanges": {
    "added": [],
    "removed": [],
    "retitled": []
  }
}
)");

  // A diff saved by git with its defaults quotes the non-ASCII name too.
  for (const char* quote_path : {"core.quotePath=true", "core.quotePath=false"}) {
    const std::string diff = git({"-c", quote_path, "diff", "HEAD"});
    // These two checks make sure that git did quote the one name and end the other with a tab. If
    // it wrote them plainly, the comparison below would pass without testing anything. The quotes
    // enclose the b/ prefix too, so it can be removed only after unquoting.
    EXPECT_NE(diff.find("+++ \"b/q\\\"uote.rs\"\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("+++ b/my file.rs\t\n"), std::string::npos) << diff;
    elsewhere.write("change.diff", diff);
    const RunResult from_file =
        run_zandrel({"diff", "--root", root, "--diff-file",
                     (elsewhere.root() / "change.diff").string(), "--format", "json"});
    EXPECT_EQ(from_file.status, 0) << quote_path << "\n" << from_file.err;
    // Both settings must give the same report, although the accented name arrives as octal escapes
    // in one diff and as raw bytes in the other.
    EXPECT_EQ(from_file.out, expected + "\n}\n") << quote_path;
  }
}

}  // namespace
}  // namespace zandrel::testing
