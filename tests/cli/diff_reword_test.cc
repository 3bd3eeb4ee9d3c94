// `zandrel diff` and `zandrel review` on reworded requirements: the
// requirements whose wording a change alters, the evidence each puts in
// doubt, and the review section that asks for it to be judged.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// Compares two manifests given as files, with no git involved: BASE is the old side and HEAD the
// one in the root. The helper diff runs that comparison in a chosen format, and single tests
// overwrite one of the files first to change the outcome. The last test uses review instead, where
// the earlier wording comes from a lock that ack has recorded.
constexpr const char* BASE =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\nrequired_stages = [\"impl\"]\n"
    "[[requirements]]\nid = \"REQ-B-002\"\ntitle = \"Beta\"\nrequired_stages = [\"impl\"]\n";
// REQ-A-001 gains a text; REQ-B-002 only changes its spacing, which is a
// retitling but no rewording.
constexpr const char* HEAD =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\ntext = \"\"\"\nAlpha holds\n"
    "  under load.\"\"\"\nrequired_stages = [\"impl\"]\n"
    "[[requirements]]\nid = \"REQ-B-002\"\ntitle = \"  Beta \"\nrequired_stages = [\"impl\"]\n";
constexpr const char* DIFF =
    "diff --git a/src/a.c b/src/a.c\n"
    "--- a/src/a.c\n"
    "+++ b/src/a.c\n"
    "@@ -1,0 +2,1 @@\n"
    "+int a;\n";

void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml", HEAD);
  repo.write("base.toml", BASE);
  repo.write("change.diff", DIFF);
  repo.write("src/a.c", "// [impl->REQ-A-001]\nint a;\n// [unit->REQ-A-001]\n");
  repo.write("tests/a_test.c", "// [unit->REQ-A-001]\n");
  repo.write("src/b.c", "// [impl->REQ-B-002]\n");
}

RunResult diff(const TempRepo& repo, const std::string& format) {
  return run_zandrel({"diff", "--root", repo.root().string(), "--diff-file",
                      (repo.root() / "change.diff").string(), "--base-manifest",
                      (repo.root() / "base.toml").string(), "--format", format});
}

// [unit->ZR-DIFF-REWORD-001]
TEST(DiffRewordTest, TextNamesEachRewordedRequirementWithItsWordingAndSites) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = diff(repo, "text");
  EXPECT_EQ(r.status, 0) << r.err;
  // The text is shown on one line with its white space folded: the line break and two spaces
  // before "under" become one space. The same folding turns "  Beta " into "Beta", so REQ-B-002 is
  // listed as retitled but not as reworded.
  EXPECT_EQ(r.out,
            "touched lines:\n"
            "  src/a.c: 2\n"
            "touched evidence: none\n"
            "requirement changes:\n"
            "  retitled REQ-B-002: \"Beta\" -> \"  Beta \"\n"
            "reworded requirements:\n"
            "  REQ-A-001 reworded: 3 evidence sites become suspect\n"
            "    was: title \"Alpha\"; text \"\"\n"
            "    now: title \"Alpha\"; text \"Alpha holds under load.\"\n"
            "1 file(s) touched, 0 tag(s) on touched lines\n");
}

TEST(DiffRewordTest, JsonAndPromptCarryTheRewording) {
  TempRepo repo;
  write_repo(repo);
  const RunResult json = diff(repo, "json");
  EXPECT_EQ(json.status, 0) << json.err;
  // JSON keeps the text as written, line break included, and leaves out the text key on the side
  // that has none, where the text format prints an empty string. Suspect sites carry a path and a
  // stage but no line.
  EXPECT_NE(json.out.find(R"(  "reworded": [
    {
      "id": "REQ-A-001",
      "before": {
        "title": "Alpha"
      },
      "after": {
        "title": "Alpha",
        "text": "Alpha holds\n  under load."
      },
      "suspectEvidence": [
        {
          "path": "src/a.c",
          "stage": "impl"
        },
        {
          "path": "src/a.c",
          "stage": "unit"
        },
        {
          "path": "tests/a_test.c",
          "stage": "unit"
        }
      ]
    }
  ]
}
)"),
            std::string::npos)
      << json.out;

  const RunResult prompt = diff(repo, "prompt");
  EXPECT_EQ(prompt.status, 0) << prompt.err;
  EXPECT_NE(prompt.out.find("## Reworded requirements: suspect evidence\n\n"), std::string::npos)
      << prompt.out;
  EXPECT_NE(prompt.out.find("### REQ-A-001\n"
                            "- now: title \"Alpha\"; text \"Alpha holds under load.\"\n"
                            "- before: title \"Alpha\"\n"
                            "- suspect: impl  src/a.c:1\n"
                            "- suspect: unit  src/a.c:3\n"
                            "- suspect: unit  tests/a_test.c:1\n\n## How to report back"),
            std::string::npos)
      << prompt.out;
}

TEST(DiffRewordTest, WithoutRewordingTheOutputIsAsBefore) {
  TempRepo repo;
  write_repo(repo);
  // Both sides now hold the same wording.
  repo.write("base.toml", HEAD);
  for (const std::string format : {"text", "json", "prompt"}) {
    const RunResult r = diff(repo, format);
    EXPECT_EQ(r.status, 0) << r.err;
    // Dropping the first letter lets one search catch both the heading "Reworded" and the
    // lower-case "reworded" of the other formats.
    EXPECT_EQ(r.out.find("eworded"), std::string::npos) << r.out;
  }
}

TEST(DiffRewordTest, ARetitleIsARewordingOnceTheRepositoryFollowsWording) {
  TempRepo repo;
  write_repo(repo);
  // Neither side has a text and there is no lock: a retitle alone, as ever.
  repo.write(
      "zandrel.toml",
      "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha two\"\n"
      "required_stages = [\"impl\"]\n"
      "[[requirements]]\nid = \"REQ-B-002\"\ntitle = \"Beta\"\nrequired_stages = [\"impl\"]\n");
  const std::string retitled =
      "requirement changes:\n"
      "  retitled REQ-A-001: \"Alpha\" -> \"Alpha two\"\n";
  const RunResult plain = diff(repo, "text");
  // Joining the retitling directly to the closing line proves that no section stands between them.
  EXPECT_NE(plain.out.find(retitled + "1 file(s) touched"), std::string::npos) << plain.out;

  // The two runs differ in this file alone. A lock without a single entry is enough to make the
  // retitle count as a rewording.
  repo.write("zandrel.lock", "version = 1\n");
  const RunResult locked = diff(repo, "text");
  EXPECT_NE(locked.out.find(retitled + "reworded requirements:\n"
                                       "  REQ-A-001 reworded: 3 evidence sites become suspect\n"
                                       "    was: title \"Alpha\"\n"
                                       "    now: title \"Alpha two\"\n"
                                       "1 file(s) touched"),
            std::string::npos)
      << locked.out;
}

TEST(DiffRewordTest, ABaseManifestWithATextOfAnotherTypeIsRefused) {
  TempRepo repo;
  write_repo(repo);
  repo.write("base.toml", "[[requirements]]\nid = \"REQ-A-001\"\ntext = [\"Alpha\"]\n");
  const RunResult r = diff(repo, "text");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zandrel diff: base manifest: parse manifest at ref: requirements[0].text must be a "
            "string, found array at line 3, column 8\n");
  EXPECT_EQ(r.out, "");
}

TEST(ReviewWithLockTest, AddsTheSuspectSectionOnlyForRequirementsReworded) {
  TempRepo repo;
  write_repo(repo);
  const std::string root = repo.root().string();
  const RunResult plain = run_zandrel({"review", "--root", root});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Records the present wording of the requirements, those of HEAD. Until the manifest changes,
  // review must print exactly what it printed without a lock.
  ASSERT_EQ(run_zandrel({"ack", "--root", root, "--all"}).status, 0);
  const RunResult unchanged = run_zandrel({"review", "--root", root});
  EXPECT_EQ(unchanged.out, plain.out);

  // Going back to BASE takes the text away from REQ-A-001 and alters just the spacing of
  // REQ-B-002's title, so the first is reworded and the second is not. The tag added next gives
  // REQ-B-002 evidence newer than the lock, which must not make it suspect either.
  repo.write("zandrel.toml", BASE);
  repo.write("tests/b_test.c", "// [unit->REQ-B-002]\n");
  const RunResult reworded = run_zandrel({"review", "--root", root});
  EXPECT_EQ(reworded.status, 0) << reworded.err;
  const size_t closing = plain.out.find("## How to report back");
  ASSERT_NE(closing, std::string::npos);
  const size_t section = reworded.out.find("## Reworded requirements: suspect evidence\n\n");
  ASSERT_NE(section, std::string::npos) << reworded.out;
  // Compares everything from the REQ-A-001 entry to the end of the output. An entry for REQ-B-002
  // after it, or any change to the closing part taken from the plain run, would fail here.
  EXPECT_EQ(reworded.out.substr(reworded.out.find("### REQ-A-001\n", section)),
            "### REQ-A-001\n"
            "- now: title \"Alpha\"\n"
            "- suspect: impl  src/a.c:1\n"
            "- suspect: unit  src/a.c:3\n"
            "- suspect: unit  tests/a_test.c:1\n\n" +
                plain.out.substr(closing));
}

}  // namespace
}  // namespace zandrel::testing
