// zandrel init end to end: the starter it writes runs under every command,
// it is written where asked and nowhere else, and it never replaces a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_runner.h"
#include "common/file_contents.h"
#include "manifest/starter.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

using testing_support::slurp;

// [unit->ZR-INIT-001]
TEST(InitTest, StarterIsWrittenHereAndRunsUnderEveryCommand) {
  TempRepo repo;
  // With no --root, init writes into the directory given as the third argument and names the file
  // by its bare relative path. FromTagsWithoutTagsKeepsTheExample passes an absolute --root
  // instead and gets the absolute path back in the message.
  const RunResult r = run_zandrel({"init"}, "", repo.root());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created zandrel.toml\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"), starter_manifest());

  // The example requirement has no evidence yet: check says so, and nothing
  // else (no warning, no manifest error).
  const RunResult check = run_zandrel({"check", "--strict", "--format", "json"}, "", repo.root());
  // Status 1 means findings, while a manifest error gives 2. Since --strict turns the first
  // manifest warning into such an error, status 1 with an empty standard error shows that the
  // starter parses without a warning and that the failure comes from the report itself.
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find("\"requirementId\": \"REQ-EXAMPLE-001\""), std::string::npos);
  const RunResult lint = run_zandrel({"lint", "--strict"}, "", repo.root());
  EXPECT_EQ(lint.status, 0) << lint.err;
  // The example title has to satisfy the title criteria itself, or a user's first lint run would
  // fail on text that init wrote.
  EXPECT_EQ(lint.out, "1 requirement(s), 0 finding(s)\n");
}

TEST(InitTest, WritesInTheRootAndNeverSearchesUpwards) {
  TempRepo repo;
  // This manifest is a decoy. If init searched parent directories it would meet this file and
  // refuse, so the successful runs below show that just the target directory is looked at.
  repo.write("zandrel.toml", "# the outer repository's\n");
  fs::create_directories(repo.root() / "svc" / "api");
  const RunResult here = run_zandrel({"init"}, "", repo.root() / "svc");
  ASSERT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(here.out, "created zandrel.toml\n");
  // By now svc holds a manifest too, so this run has one in each directory above its target. The
  // trailing slash in the argument must not show up doubled in the path that the message prints.
  const RunResult there = run_zandrel({"init", "--root", "svc/api/"}, "", repo.root());
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(there.out, "created svc/api/zandrel.toml\n");
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"), "# the outer repository's\n");
  EXPECT_EQ(slurp(repo.root() / "svc" / "zandrel.toml"), starter_manifest());
  EXPECT_EQ(slurp(repo.root() / "svc" / "api" / "zandrel.toml"), starter_manifest());
}

TEST(InitTest, FromTagsDeclaresEveryTaggedIdSortedOutsideTheExclusions) {
  TempRepo repo;
  // REQ-B-002 comes before REQ-A-001 here, so the sorted manifest expected below can't come from
  // the order of discovery. The second tag follows code on its line, which still counts as a
  // comment.
  repo.write("src/a.rs", "// [impl->REQ-B-002]\nfn a() {} // [impl->REQ-A-001]\n");
  repo.write("docs/a.md", "[doc->REQ-A-001] and [doc->REQ-C-003]\n");
  // The tag in the comment repeats an id from src/a.rs and must not be declared twice. The one
  // inside the string literal is no tag, so REQ-NOT-001 must stay out.
  repo.write("tests/t.py", "# [unit->REQ-B-002]\nx = \"[unit->REQ-NOT-001]\"  # in a string\n");
  repo.write("tools/qc.sh", "# [qc->REQ-D-004]\n");
  // This file and the one under build/ lie in excluded directories. Were either read, the count
  // would exceed 4 and an extra id would appear in the manifest.
  repo.write("node_modules/pkg/index.js", "// [impl->REQ-DEP-001]\n");
  repo.write("build/gen.cc", "// [impl->REQ-GEN-001]\n");
  const RunResult r = run_zandrel({"init", "--from-tags"}, "", repo.root());
  ASSERT_EQ(r.status, 0) << r.err;
  // Six tags are read outside the exclusions: A-001 and B-002 twice each, C-003 and D-004 once
  // each. The message counts distinct ids, hence 4.
  EXPECT_EQ(r.out,
            "created zandrel.toml with the 4 requirement id(s) that tags use; write their "
            "titles, then run 'zandrel lint'\n");
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"),
            starter_manifest(
                std::vector<std::string>{"REQ-A-001", "REQ-B-002", "REQ-C-003", "REQ-D-004"}));
  // Every tag now names a declared requirement, and each title is still to
  // be written.
  const RunResult check = run_zandrel({"check", "--strict", "--format", "json"}, "", repo.root());
  // Under --strict a generated manifest that caused a warning would put a manifest_error here, so
  // the empty text also covers the form of the written file.
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out.find("undeclared_id"), std::string::npos) << check.out;
  const RunResult lint = run_zandrel({"lint"}, "", repo.root());
  EXPECT_EQ(lint.status, 1);
  // This takes the last line of the listing. The search starts at size - 2 to step over the final
  // newline, finds the one before it, and + 1 moves to the start of the line. For "a\nb\n" it
  // finds index 1 and yields "b\n". With a single line, npos + 1 wraps to 0 and the whole text is
  // compared.
  EXPECT_EQ(lint.out.substr(lint.out.rfind('\n', lint.out.size() - 2) + 1),
            "4 requirement(s), 4 finding(s)\n");
}

TEST(InitTest, FromTagsWithoutTagsKeepsTheExample) {
  TempRepo repo;
  repo.write("src/a.rs", "fn a() {}\n");
  const RunResult r = run_zandrel({"init", "--from-tags", "--root", repo.root().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created " + (repo.root() / "zandrel.toml").string() +
                       "; no tags were found, so it declares only the example requirement\n");
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"), starter_manifest());
}

// A team whose ids are not "REQ-" ones names its prefixes: the tags are
// found with them and the manifest keeps them.
TEST(InitTest, IdPrefixesFindTheirTagsAndAreWrittenToTheManifest) {
  TempRepo repo;
  repo.write("src/a.c", "// [impl->SWR-12]\n// [impl->SYS-NET-3]\n// [impl->REQ-A-001]\n");
  // SWR- is given twice on purpose: the expected manifest lists each prefix once, in the order
  // first given.
  const RunResult r = run_zandrel(
      {"init", "--from-tags", "--id-prefix", "SWR-", "--id-prefix", "SYS-", "--id-prefix", "SWR-"},
      "", repo.root());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Prefixes given on the command line replace the default instead of adding to it. REQ-A-001 is
  // therefore not collected, and 2 ids remain out of 3 tags.
  EXPECT_EQ(r.out,
            "created zandrel.toml with the 2 requirement id(s) that tags use; write their "
            "titles, then run 'zandrel lint'\n");
  const std::vector<std::string> ids = {"SWR-12", "SYS-NET-3"};
  const std::vector<std::string> prefixes = {"SWR-", "SYS-"};
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"),
            starter_manifest({.tagged_ids = ids, .id_prefixes = prefixes}));
  // The REQ- tag is now a malformed one, and nothing else is amiss.
  const RunResult check = run_zandrel({"check", "--strict", "--format", "json"}, "", repo.root());
  // Had the prefixes not reached the manifest, SWR-12 would be an id that no tag can name, and
  // --strict would report that warning here as a manifest error.
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out.find("undeclared_id"), std::string::npos) << check.out;
}

TEST(InitTest, NoTagFoundSaysWhichPrefixesWereLookedFor) {
  struct Case {
    std::vector<std::string> prefixes;
    std::string looked_for;
  };
  // The cases cover how the list is worded: the default when no prefix is given, one prefix alone,
  // and three joined by a comma and then 'or'. 'HW.' also shows that a prefix may end in a dot.
  const Case cases[] = {
      {{}, "'REQ-'"},
      {{"SWR-"}, "'SWR-'"},
      {{"SWR-", "SYS-", "HW."}, "'SWR-', 'SYS-' or 'HW.'"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh repository, because init refuses to run where an earlier case has
    // already left a manifest.
    TempRepo repo;
    repo.write("src/a.c", "// [impl->ABC-1]\n");
    std::vector<std::string> args = {"init", "--from-tags"};
    // Each prefix becomes its own flag and value pair. The empty list adds nothing, which leaves
    // init with its default.
    for (const std::string& prefix : c.prefixes) args.insert(args.end(), {"--id-prefix", prefix});
    const RunResult r = run_zandrel(args, "", repo.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "created zandrel.toml; no tags were found, so it declares only the example "
              "requirement\n");
    // Finding no tag is still a success, so this advice goes to standard error while the result
    // stays on standard output. It tells the user to remove the manifest first, since a second
    // init would refuse to replace it.
    EXPECT_EQ(r.err, "zandrel init: no tag names an id beginning " + c.looked_for +
                         "; for ids with other prefixes, remove zandrel.toml and run 'zandrel "
                         "init --from-tags --id-prefix PREFIX' (repeatable)\n");
  }
}

// Files of types the built-in table does not read are counted, outside the
// exclusions, and a commented line would read them.
TEST(InitTest, UnreadFileTypesAreCountedAndGivenACommentedExtensionsLine) {
  TempRepo repo;
  repo.write("src/Main.java", "// [impl->REQ-J-001]\n");
  // The upper-case extension is counted together with .java, giving java 2. This file holds no
  // tag, so the count is of files and not of tags.
  repo.write("src/Util.JAVA", "class Util {}\n");
  repo.write("svc/server.go", "// [impl->REQ-G-001]\n");
  // A file without an extension is listed under its whole name, and the extensions line uses that
  // name as its key.
  repo.write("Makefile", "# [int->REQ-M-001]\n");
  repo.write("src/lib.rs", "// [impl->REQ-R-001]\n");
  // png is absent from the note although this content is plain text, so not every type that goes
  // unread is reported.
  repo.write("logo.png", "not text\n");
  repo.write("build/Gen.java", "// generated\n");
  repo.write("vendor/x/y.go", "// vendored\n");
  const RunResult r = run_zandrel({"init"}, "", repo.root());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "created zandrel.toml\n");
  // java leads with 2 files. Makefile and go tie at 1, and Makefile stands first, as in byte
  // order, where capitals precede small letters. The files under build/ and vendor/ would have
  // made it java 3 and go 2.
  EXPECT_EQ(r.err,
            "zandrel init: the built-in file table does not read java 2, Makefile 1 and go 1 "
            "file(s) here; zandrel.toml holds a commented [scan] extensions line that would\n");
  const std::vector<TypeCount> types = {{"java", 2}, {"Makefile", 1}, {"go", 1}};
  std::string written = slurp(repo.root() / "zandrel.toml");
  EXPECT_EQ(written, starter_manifest({.unread_types = types}));
  // Uncommented, the line makes the tags in those files count.
  const std::string line = "# extensions = { java = \"c\", Makefile = \"hash\", go = \"c\" }\n";
  const size_t at = written.find(line);
  ASSERT_NE(at, std::string::npos) << written;
  // Removing the two characters "# " turns the comment into a live setting and leaves the rest of
  // the starter as init wrote it.
  written.erase(at, 2);
  // One id is declared here and the others are not. REQ-G-001, REQ-M-001 and REQ-R-001 can reach
  // the report just through their tags, which shows that the Go file and the Makefile are now
  // read.
  repo.write("zandrel.toml", written + "\n[[requirements]]\nid = \"REQ-J-001\"\n");
  const RunResult check = run_zandrel({"check", "--format", "json"}, "", repo.root());
  for (const char* id : {"REQ-J-001", "REQ-G-001", "REQ-M-001", "REQ-R-001"}) {
    EXPECT_NE(check.out.find(id), std::string::npos) << id << check.out;
  }
}

// --from-tags reads what the starter reads: the tags of unread types wait
// for the extensions line, and the note says so.
TEST(InitTest, FromTagsSaysItDidNotLookInUnreadTypes) {
  TempRepo repo;
  repo.write("src/Main.java", "// [impl->REQ-J-001]\n");
  repo.write("src/lib.rs", "// [impl->REQ-R-001]\n");
  const RunResult r = run_zandrel({"init", "--from-tags"}, "", repo.root());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "created zandrel.toml with the 1 requirement id(s) that tags use; write their "
            "titles, then run 'zandrel lint'\n");
  // Plain init gives the same note without the clause about --from-tags. Here it matters because
  // REQ-J-001 is missing from the manifest although a tag names it.
  EXPECT_EQ(r.err,
            "zandrel init: the built-in file table does not read java 1 file(s) here, so "
            "--from-tags did not look in them; zandrel.toml holds a commented [scan] extensions "
            "line that would\n");
}

// Bad input: exit 2, one clear line, nothing written or changed.
// [unit->ZR-INIT-001]
TEST(InitTest, RefusalsLeaveEverythingAsItWas) {
  TempRepo repo;
  repo.write("zandrel.toml", "# mine\n");
  repo.write("plain.txt", "x\n");
  fs::create_directories(repo.root() / "linked");
  // The link's target doesn't exist, so a check that follows links would report no manifest here,
  // and opening the path for writing would create the target. Init has to treat the link itself as
  // an existing file.
  fs::create_symlink("nowhere.toml", repo.root() / "linked" / "zandrel.toml");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The bad prefixes are tried in linked, where a manifest is in the way as well. The message is
  // about the prefix, so prefixes are checked before the target file, and that happens without
  // --from-tags too. In the SWR- and 'SW R-' pair the first value is valid and the message names
  // the second.
  const Case cases[] = {
      {{"init"},
       "zandrel init: zandrel.toml already exists; it is left as it is (edit it, or remove it "
       "to start again)\n"},
      {{"init", "--from-tags"},
       "zandrel init: zandrel.toml already exists; it is left as it is (edit it, or remove it "
       "to start again)\n"},
      {{"init", "--root", "linked"},
       "zandrel init: linked/zandrel.toml already exists; it is left as it is (edit it, or "
       "remove it to start again)\n"},
      {{"init", "--root", "missing"}, "zandrel init: --root 'missing' is not a directory\n"},
      {{"init", "--root", "plain.txt"}, "zandrel init: --root 'plain.txt' is not a directory\n"},
      {{"init", "--root", "linked", "--id-prefix", "9X-"},
       "zandrel init: invalid --id-prefix '9X-' (expected a letter, then letters, digits, '_', "
       "'.' or '-')\n"},
      {{"init", "--root", "linked", "--id-prefix", "SWR-", "--id-prefix", "SW R-"},
       "zandrel init: invalid --id-prefix 'SW R-' (expected a letter, then letters, digits, '_', "
       "'.' or '-')\n"},
      {{"init", "--root", "linked", "--id-prefix", ""},
       "zandrel init: invalid --id-prefix '' (expected a letter, then letters, digits, '_', "
       "'.' or '-')\n"},
      {{"init", "--root", "linked", "--id-prefix", "[REQ]"},
       "zandrel init: invalid --id-prefix '[REQ]' (expected a letter, then letters, digits, "
       "'_', '.' or '-')\n"},
  };
  // All cases share one repository. This works because a refusal writes nothing, so no case can
  // affect the next.
  for (const Case& c : cases) {
    const RunResult r = run_zandrel(c.args, "", repo.root());
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"), "# mine\n");
  // is_symlink looks at the link and not at its target, so this fails if the link was replaced by
  // a regular file.
  EXPECT_TRUE(fs::is_symlink(repo.root() / "linked" / "zandrel.toml"));
  EXPECT_FALSE(fs::exists(repo.root() / "nowhere.toml"));
  // A relative link target is resolved from the link's own directory, so a write through the link
  // would land here. The check above covers the directory the command ran in.
  EXPECT_FALSE(fs::exists(repo.root() / "linked" / "nowhere.toml"));
}

}  // namespace
}  // namespace zandrel::testing
