// End-to-end: the [scan] keys for the files and ids a team has, further file
// rules, other id prefixes and tracked files only, in real repositories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// Runs git in `repo` with an identity and defaults that do not depend on
// the machine; the test fails when git does.
void git(const TempRepo& repo, std::vector<std::string> args) {
  // The -c options belong to git itself, so they have to stand before the subcommand: {"init",
  // "-q"} runs as git -c ... init -q. Signing is off so that a commit needs no key from the
  // machine.
  args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com",
                             "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
  const RunResult r = run_program(args, repo.root());
  // ASSERT needs a function that returns void, and on failure it leaves this helper, not the
  // calling test.
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(ScanSettingsCommandTest, FurtherFilesAndPrefixesTraceATeamsOwnIds) {
  TempRepo repo;
  // A key in extensions is either an extension without its dot (java, rst) or a whole file name
  // (Makefile). Each one borrows a comment rule that exists under another name.
  repo.write("zandrel.toml",
             "[scan]\n"
             "extensions = { java = \"c\", rst = \"markdown\", Makefile = \"hash\" }\n"
             "id_prefixes = [\"SWR-\"]\n"
             "[[requirements]]\n"
             "id = \"SWR-001\"\n"
             "required_stages = [\"doc\", \"impl\", \"int\"]\n");
  repo.write("docs/login.rst", "Login\n=====\n[doc->SWR-001]\n");
  repo.write("src/Login.java",
             "class Login {  // [impl->SWR-001]\n  String s = \"[unit->SWR-001]\";\n}\n");
  repo.write("Makefile", "check:\n\t# [int->SWR-001]\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  EXPECT_EQ(r.err, "");
  // The reStructuredText file is read by the markdown rule, where a tag counts in plain text
  // without a comment sign. The whole report is compared, so a stray finding or an extra location
  // would fail the test too.
  EXPECT_EQ(r.out,
            "SWR-001\n"
            "  required stages: [doc, impl, int]\n"
            "  [OK] doc\n"
            "        docs/login.rst:3\n"
            "  [OK] impl\n"
            "        src/Login.java:1\n"
            "  [--] unit (not required)\n"
            "  [OK] int\n"
            "        Makefile:2\n"
            "\n"
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n");
  EXPECT_EQ(r.status, 0);
}

TEST(ScanSettingsCommandTest, UnknownRuleIsAManifestError) {
  TempRepo repo;
  repo.write("zandrel.toml", "[scan]\nextensions = { kt = \"kotlin\" }\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  // A manifest error ends the run with status 2 and no report, which keeps it apart from status 1
  // for findings.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "manifest_error: scan extension 'kt' names unknown comment rule 'kotlin' (expected c, "
            "hash, python, markdown or tla)\n");
}

// [unit->ZR-SCAN-GIT-001]
TEST(ScanSettingsCommandTest, TrackedOnlyCountsWhatGitTracks) {
  TempRepo repo;
  repo.write("zandrel.toml",
             "[scan]\ngit_tracked_only = true\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\", \"impl\"]\n");
  repo.write(".gitignore", "build/\n");
  repo.write("docs/a.md", "[doc->REQ-A-001]\n");
  // Two kinds of untracked file carry the impl tag, one ignored and one merely not added. Neither
  // may count while git_tracked_only is set.
  repo.write("build/gen.rs", "// [impl->REQ-A-001]\n");  // ignored build output
  repo.write("vendor/dl.rs", "// [impl->REQ-A-001]\n");  // never added
  git(repo, {"init", "-q"});
  // The paths are named one by one so that vendor/ stays out of the index. Adding everything would
  // track vendor/dl.rs and complete the impl stage.
  git(repo, {"add", "zandrel.toml", ".gitignore", "docs"});
  git(repo, {"commit", "-q", "-m", "first"});

  const std::string root = repo.root().string();
  RunResult r = run_zandrel({"check", "--root", root});
  // With both impl tags out of sight, doc is the one stage covered and the missing impl gives
  // status 1.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "REQ-A-001\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        docs/a.md:1\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "\n"
            "1 requirement(s), 0 complete, 1 incomplete, 1 finding(s)\n");

  // Without the key, the same work tree counts the untracked files.
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\", \"impl\"]\n");
  // This run is the control: the same files now complete the requirement, so the gap above came
  // from the key and not from tags that cannot be read.
  r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.status, 0) << r.err;
  repo.write("zandrel.toml",
             "[scan]\ngit_tracked_only = true\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\", \"impl\"]\n");

  // Staged is tracked: the file counts once it is added.
  repo.write("src/a.rs", "// [impl->REQ-A-001]\n");
  // There is no commit after this add, so the index alone has to make the file count. The report
  // then names src/a.rs and still neither build/gen.rs nor vendor/dl.rs.
  git(repo, {"add", "src/a.rs"});
  r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "REQ-A-001\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        docs/a.md:1\n"
            "  [OK] impl\n"
            "        src/a.rs:1\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n");
}

TEST(ScanSettingsCommandTest, TrackedOnlyInASubdirectoryKeepsPathsRelativeToTheManifest) {
  TempRepo repo;
  repo.write("product/zandrel.toml",
             "[scan]\ngit_tracked_only = true\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"impl\"]\n");
  repo.write("product/src/a.rs", "// [impl->REQ-A-001]\n");
  // REQ-Z-999 is not declared, so reading this file would add an undeclared_id finding and turn
  // the status to 1. The same id in other/b.rs guards the other limit: that file is tracked but
  // lies outside the root given to check.
  repo.write("product/src/scratch.rs", "// [impl->REQ-Z-999]\n");  // untracked
  repo.write("other/b.rs", "// [impl->REQ-Z-999]\n");
  git(repo, {"init", "-q"});
  // The one source file is added by name, since adding the directory would track scratch.rs as
  // well.
  git(repo, {"add", "product/zandrel.toml", "product/src/a.rs", "other"});

  // The root is one level below the top of the work tree. Evidence must read src/a.rs:1, relative
  // to the manifest, and not product/src/a.rs:1 as seen from the top.
  const RunResult r = run_zandrel({"check", "--root", (repo.root() / "product").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "REQ-A-001\n"
            "  required stages: [impl]\n"
            "  [--] doc (not required)\n"
            "  [OK] impl\n"
            "        src/a.rs:1\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n");
}

// Regression: a tracked file whose directory was replaced in the work tree
// by a link to a directory outside the repository was read through it.
TEST(ScanSettingsCommandTest, TrackedOnlyNeverReadsThroughALinkedDirectory) {
  // The second directory stands for a place outside the repository. Its a.md has the same name and
  // tag as docs/a.md, so reading through the link would reproduce the first report exactly and the
  // change would go unseen.
  TempRepo repo;
  TempRepo outside;
  repo.write("zandrel.toml",
             "[scan]\ngit_tracked_only = true\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");
  repo.write("docs/a.md", "[doc->REQ-A-001]\n");
  outside.write("a.md", "[doc->REQ-A-001]\n");
  git(repo, {"init", "-q"});
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "first"});
  const std::string root = repo.root().string();
  const std::string found =
      "REQ-A-001\n"
      "  required stages: [doc]\n"
      "  [OK] doc\n"
      "        docs/a.md:1\n"
      "  [--] impl (not required)\n"
      "  [--] unit (not required)\n"
      "  [--] int (not required)\n"
      "\n"
      "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n";
  // This first run shows that the tracked file counts while docs is a real directory. Without it,
  // the missing stage below could have another cause.
  RunResult r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.out, found);
  EXPECT_EQ(r.status, 0) << r.err;

  // The directory has to go before a link can take its name. Git is not told, so the index still
  // lists docs/a.md while that path now leads outside.
  std::filesystem::remove_all(repo.root() / "docs");
  std::filesystem::create_directory_symlink(outside.root(), repo.root() / "docs");
  r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.err, "");
  // The stage is simply missing: the file behind the link gives neither evidence nor a scan_error,
  // and standard error stays empty.
  EXPECT_EQ(r.out,
            "REQ-A-001\n"
            "  required stages: [doc]\n"
            "  [--] doc\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=doc \u2014 Requirement is missing "
            "documentation evidence\n"
            "\n"
            "1 requirement(s), 0 complete, 1 incomplete, 1 finding(s)\n");
  EXPECT_EQ(r.status, 1);
}

TEST(ScanSettingsCommandTest, TrackedOnlyOutsideAGitWorkTreeIsAManifestError) {
  TempRepo repo;
  repo.write("zandrel.toml",
             "[scan]\ngit_tracked_only = true\n[[requirements]]\nid = \"REQ-A-001\"\n"
             "prioirty = \"must\"\n");  // its warning is not shown: the load fails
  const std::string root = repo.root().string();
  // The message quotes git's own reason in brackets, so the expected text holds the root path and
  // git's wording.
  const std::string error =
      "manifest_error: scan.git_tracked_only is true, but git finds no work tree at '" + root +
      "' (fatal: not a git repository (or any of the parent directories): .git)\n";
  // These commands read files beyond the manifest, so each must stop with the same error before it
  // prints anything. The text on standard input is there for diff, whose --diff-file - reads the
  // change from it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check", "--root", root},
                                             {"review", "--root", root},
                                             {"diff", "--root", root, "--diff-file", "-"}}) {
    const RunResult r = run_zandrel(args, "diff --git a/a.md b/a.md\n");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, error) << args[0];
  }
  // Lint reads no file but the manifest, so it needs no git.
  const RunResult lint = run_zandrel({"lint", "--root", root});
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(lint.err,
            "warning: unknown key 'prioirty' in requirements[REQ-A-001] at line 5; did you mean "
            "'priority'?\n");
}

// The quiet reading settings on code and documents as they are: a Latin-1
// comment, arrows that are no tags, a contributor's guide that shows tags.
TEST(ScanSettingsCommandTest, ReadingSettingsQuietRealCode) {
  TempRepo repo;
  const std::string requirements =
      "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\", \"impl\"]\n";
  repo.write("zandrel.toml", requirements);
  // The lone byte E9 is not valid UTF-8, which makes the strict run reject the whole file,
  // including the good tag on its second line. The space after it also ends the hex escape in this
  // literal.
  repo.write("src/a.c", "/* Copyright Ren\xE9 */\n// [impl->REQ-A-001]\n");
  repo.write("src/map.rs", "/* [i->o] unused */\nfn f() {} // [domain -> range]\n");
  // The marker at the end of the line keeps this undeclared id out of both reports.
  repo.write("src/old.rs", "// e.g. [impl->REQ-OLD-1] zandrel:ignore\n");
  repo.write("CONTRIBUTING.md",
             "Tag code with `[impl->REQ-X-1]`:\n\n```rust\n// [impl->REQ-X-2]\n```\n"
             "[doc->REQ-A-001]\n");
  const std::string root = repo.root().string();

  RunResult r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // The six findings are one missing stage, two parse errors, one unreadable file and two
  // undeclared ids. The impl stage is missing although src/a.c carries its tag, because that file
  // was rejected as a whole.
  EXPECT_EQ(r.out,
            "REQ-A-001\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        CONTRIBUTING.md:6\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "\n"
            "other findings:\n"
            "  [must] parse_error src/map.rs:1 \u2014 Tag-shaped token does not match "
            "[stage->REQ-ID]\n"
            "  [must] parse_error src/map.rs:2 \u2014 Tag-shaped token does not match "
            "[stage->REQ-ID]\n"
            "  [must] scan_error src/a.c \u2014 stream did not contain valid UTF-8\n"
            "  [must] undeclared_id REQ-X-1 CONTRIBUTING.md:1 \u2014 Tag references an ID not "
            "declared in the manifest\n"
            "  [must] undeclared_id REQ-X-2 CONTRIBUTING.md:4 \u2014 Tag references an ID not "
            "declared in the manifest\n"
            "\n"
            "1 requirement(s), 0 complete, 1 incomplete, 6 finding(s)\n");

  repo.write("zandrel.toml",
             "[scan]\ninvalid_utf8 = \"replace\"\ntag_errors = \"prefixed\"\n"
             "markdown_code = \"skip\"\n" +
                 requirements);
  r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "REQ-A-001\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        CONTRIBUTING.md:6\n"
            "  [OK] impl\n"
            "        src/a.c:2\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n");
  EXPECT_EQ(r.status, 0);
}

TEST(ScanSettingsCommandTest, UnknownReadingSettingIsAManifestError) {
  TempRepo repo;
  repo.write("zandrel.toml", "[scan]\nmarkdown_code = \"hide\"\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  // As with an unknown comment rule, a bad value stops the load with status 2, and the message
  // lists the values that are accepted.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "manifest_error: scan markdown_code names unknown setting 'hide' (expected read or "
            "skip)\n");
}

// Links are said once, on standard error; every report stays as it was.
TEST(ScanSettingsCommandTest, LinksNotFollowedAreSaidOnStandardError) {
  TempRepo repo;
  // The two roots overlap, since docs lies inside the first one, so anything under docs is met
  // twice.
  repo.write("zandrel.toml",
             "[scan]\nroots = [\".\", \"docs\"]\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");
  repo.write("docs/a.md", "[doc->REQ-A-001]\n");
  const std::string root = repo.root().string();
  // The report taken before any link exists is the yardstick: later output must equal it byte for
  // byte.
  const RunResult before = run_zandrel({"check", "--root", root, "--format", "json"});
  EXPECT_EQ(before.err, "");

  // The target is relative to the link's own directory, so the link works and points at docs/a.md.
  // Following it would list the same evidence a second time, as docs/b.md.
  std::filesystem::create_symlink("a.md", repo.root() / "docs" / "b.md");
  RunResult r = run_zandrel({"check", "--root", root, "--format", "json"});
  EXPECT_EQ(r.out, before.out);
  EXPECT_EQ(r.status, before.status);
  // Met from both roots, counted once.
  EXPECT_EQ(r.err, "warning: 1 symbolic link was not followed: docs/b.md\n");

  // Three directory links join docs/b.md, which makes the four that the next warning counts.
  for (const char* name : {"c", "d", "e"}) {
    std::filesystem::create_directory_symlink("docs", repo.root() / name);
  }
  r = run_zandrel({"review", "--root", root});
  EXPECT_EQ(r.status, 0);
  const std::string_view warning = "warning: 4 symbolic links were not followed: ";
  // The list is cut off with an ellipsis, so the test pins the count and the end of the line and
  // leaves open which links are named.
  ASSERT_TRUE(std::string_view(r.err).starts_with(warning)) << r.err;
  EXPECT_TRUE(r.err.ends_with(", \u2026\n")) << r.err;

  // An excluded link is of no interest.
  repo.write("zandrel.toml",
             "[scan]\nexclude = [\"?\", \"docs/b.md\"]\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");
  // The pattern ? matches the one-letter names c, d and e but not docs, and docs/b.md is excluded
  // by path. All four links are covered, so no warning remains.
  r = run_zandrel({"check", "--root", root});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace zandrel::testing
