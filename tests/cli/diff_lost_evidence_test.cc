// `zandrel diff` on a real git repository whose change removes tagged lines:
// the tags they held are reported as lost evidence in every format.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

void git(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com",
                             "-c", "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
  const RunResult r = run_program(args, dir);
  ASSERT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
}

// A committed repository, then a work tree that drops the tag of src/a.rs
// (with a tag-like string in code beside it), deletes src/gone.py and keeps
// a tag of Java code the manifest's extensions make readable.
void write_change(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[scan]\nextensions = { java = \"c\" }\nid_prefixes = [\"REQ-\", \"SWR-\"]\n"
             "[[requirements]]\nid = \"REQ-A-001\"\n[[requirements]]\nid = \"SWR-2\"\n");
  repo.write("src/a.rs",
             "fn a() {}\n// [impl->REQ-A-001]\nlet s = \"[impl->SWR-2]\";\nfn b() {}\n");
  repo.write("src/gone.py", "x = 1\n\"\"\"\n[unit->SWR-2]\n\"\"\"\n");
  repo.write("src/Main.java", "class Main {}\n/* [impl->SWR-2]\n */\n");
  git(repo.root(), {"init", "-q"});
  git(repo.root(), {"add", "."});
  git(repo.root(), {"commit", "-q", "-m", "tagged"});
  repo.write("src/a.rs", "fn a() {}\nfn b() {}\n");
  repo.write("src/Main.java", "class Main {}\n");
  fs::remove(repo.root() / "src/gone.py");
}

TEST(DiffLostEvidenceTest, TextListsTheRemovedTagsAtTheirOldLines) {
  TempRepo repo;
  write_change(repo);
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "touched lines: none\n"
            "touched evidence: none\n"
            "requirement changes: none\n"
            "lost evidence:\n"
            "  [impl->SWR-2] src/Main.java:2\n"
            "  [impl->REQ-A-001] src/a.rs:2\n"
            "  [unit->SWR-2] src/gone.py:3\n"
            "0 file(s) touched, 0 tag(s) on touched lines\n");
}

TEST(DiffLostEvidenceTest, JsonEndsWithRemovedEvidence) {
  TempRepo repo;
  write_change(repo);
  const RunResult r =
      run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD", "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"({
  "touchedLines": {},
  "touchedEvidence": [],
  "requirementChanges": {
    "added": [],
    "removed": [],
    "retitled": []
  },
  "removedEvidence": [
    {
      "requirementId": "SWR-2",
      "stage": "impl",
      "path": "src/Main.java",
      "line": 2
    },
    {
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "path": "src/a.rs",
      "line": 2
    },
    {
      "requirementId": "SWR-2",
      "stage": "unit",
      "path": "src/gone.py",
      "line": 3
    }
  ]
}
)");
}

// The tags went with the only evidence of required stages (the default
// doc, impl and unit): the prompt says which stages are left with nothing.
TEST(DiffLostEvidenceTest, PromptGainsALostEvidenceSectionWithTheStagesLeftEmpty) {
  TempRepo repo;
  write_change(repo);
  const RunResult r =
      run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD", "--format", "prompt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string list =
      "- [impl->SWR-2]  src/Main.java:2\n"
      "- [impl->REQ-A-001]  src/a.rs:2\n"
      "- [unit->SWR-2]  src/gone.py:3\n"
      "\n"
      "After this change, these requirements have no evidence at all (no tag and no sign-off) "
      "at a stage they require; each is a clear loss unless the requirement no longer needs "
      "that stage:\n"
      "- REQ-A-001: impl\n"
      "- SWR-2: impl\n"
      "- SWR-2: unit\n"
      "\n## How to report back\n";
  EXPECT_NE(r.out.find("\n## Lost evidence\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(list), std::string::npos) << r.out;
}

TEST(DiffLostEvidenceTest, ChangeRemovingNoTagKeepsTheOutputAsItWas) {
  TempRepo repo;
  write_change(repo);
  git(repo.root(), {"commit", "-q", "-a", "-m", "dropped"});
  repo.write("src/a.rs", "fn a() {}\n// [impl->REQ-A-001]\n");
  const RunResult r = run_zandrel({"diff", "--root", repo.root().string(), "--base", "HEAD"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "touched lines:\n"
            "  src/a.rs: 2\n"
            "touched evidence:\n"
            "  [impl->REQ-A-001] src/a.rs:2\n"
            "requirement changes: none\n"
            "1 file(s) touched, 1 tag(s) on touched lines\n");
}

}  // namespace
}  // namespace zandrel::testing
