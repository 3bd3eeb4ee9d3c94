// End-to-end runs of `zandrel check` on small repositories.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// Two requirements, both complete: the document every consumer of the JSON
// output relies on.
void write_complete_repo(const TempRepo& repo) {
  // REQ-B-001 is declared before REQ-A-001, yet both expected reports list REQ-A-001 first, so the
  // tests also pin that output is ordered by id and not by manifest position. Only REQ-A-001 has a
  // title and a type, which lets one fixture cover requirements with and without those fields.
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-B-001\"\n"
             "required_stages = [\"doc\"]\n"
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "title = \"Alpha\"\n"
             "type = \"FR\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  // The tag sits on the second line, so its evidence must be reported as a.rs:2.
  repo.write("a.rs", "fn main() {}\n// [impl->REQ-A-001]\n");
  repo.write("b.md", "\n\n[doc->REQ-B-001]\n");
}

// One requirement without its implementation, a tag naming an undeclared
// id, and a malformed tag.
void write_incomplete_repo(const TempRepo& repo) {
  // The stages are doc and impl, but only doc gets a valid tag below, so this requirement stays
  // incomplete and yields a missing_stage finding.
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "title = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  // Six newlines come before the tag, so the undeclared id is expected at ghost.rs:7.
  repo.write("ghost.rs", "\n\n\n\n\n\n// [impl->REQ-Z-999]\n");
  // The spaces around the arrow make this tag malformed. It must yield a parse_error and must not
  // count as impl evidence, otherwise REQ-A-001 would become complete and the total of three
  // findings would drop.
  repo.write("bad.md", "[impl -> REQ-A-001]\n");
}

// [unit->ZR-CHECK-001]
TEST(CheckCommandTest, CompleteRepositoryPrintsTextAndExitsZero) {
  TempRepo repo;
  write_complete_repo(repo);
  // The root is passed as an absolute path, while the expected evidence paths such as a.md:1 are
  // relative to it.
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole text is compared, so spacing and blank lines are part of the contract. REQ-B-001 has
  // no title and therefore prints no dash after its id. All four stages appear for each
  // requirement, and the ones it doesn't require carry a note.
  EXPECT_EQ(r.out,
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        a.md:1\n"
            "  [OK] impl\n"
            "        a.rs:2\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "REQ-B-001\n"
            "  required stages: [doc]\n"
            "  [OK] doc\n"
            "        b.md:3\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "2 requirement(s), 2 complete, 0 incomplete, 0 finding(s)\n");
}

// Compares the JSON form of the same fixture as the text test, byte for byte. Here the stage keys
// come as doc, impl, int, unit, whereas the text listing puts unit before int, so a change to one
// order must not be assumed to apply to the other.
TEST(CheckCommandTest, CompleteRepositoryPrintsTheJsonDocument) {
  TempRepo repo;
  write_complete_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Absent manifest fields are left out rather than written as null: REQ-B-001 has no title or
  // type key, and countsByType adds up to 1 although requirementCount is 2. The raw string ends
  // with a newline after the last brace, so the output must too.
  EXPECT_EQ(r.out, R"({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 2,
    "completeCount": 2,
    "incompleteCount": 0,
    "findingCount": 0,
    "countsByType": {
      "FR": 1
    }
  },
  "requirements": [
    {
      "id": "REQ-A-001",
      "title": "Alpha",
      "type": "FR",
      "requiredStages": [
        "doc",
        "impl"
      ],
      "stages": {
        "doc": {
          "complete": true,
          "evidence": [
            {
              "path": "a.md",
              "line": 1
            }
          ]
        },
        "impl": {
          "complete": true,
          "evidence": [
            {
              "path": "a.rs",
              "line": 2
            }
          ]
        },
        "int": {
          "complete": false,
          "evidence": []
        },
        "unit": {
          "complete": false,
          "evidence": []
        }
      }
    },
    {
      "id": "REQ-B-001",
      "requiredStages": [
        "doc"
      ],
      "stages": {
        "doc": {
          "complete": true,
          "evidence": [
            {
              "path": "b.md",
              "line": 3
            }
          ]
        },
        "impl": {
          "complete": false,
          "evidence": []
        },
        "int": {
          "complete": false,
          "evidence": []
        },
        "unit": {
          "complete": false,
          "evidence": []
        }
      }
    }
  ],
  "findings": []
}
)");
}

// [unit->ZR-CHECK-001]
TEST(CheckCommandTest, FindingsGoUnderTheirRequirementOrUnderOtherFindings) {
  TempRepo repo;
  write_incomplete_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
  // Status 1 means the check ran and found something; status 2 is kept for manifest and usage
  // errors, as the later tests show.
  EXPECT_EQ(r.status, 1) << r.err;
  // The missing_stage finding names a declared requirement and is printed inside its block. The
  // other two belong to no declared requirement, so they go to the closing section. The summary
  // counts both groups: 1 + 2 = 3.
  EXPECT_EQ(r.out,
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        a.md:1\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n"
            "\n"
            "other findings:\n"
            "  [must] parse_error bad.md:1 \u2014 Tag-shaped token does not match "
            "[stage->REQ-ID]\n"
            "  [must] undeclared_id REQ-Z-999 ghost.rs:7 \u2014 Tag references an ID not "
            "declared in the manifest\n"
            "\n"
            "1 requirement(s), 0 complete, 1 incomplete, 3 finding(s)\n");
}

TEST(CheckCommandTest, JsonWithFindingsExitsOne) {
  TempRepo repo;
  write_incomplete_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "json"});
  EXPECT_EQ(r.status, 1) << r.err;
  // No requirement in this fixture has a type, so countsByType is absent and findingCount is the
  // last member of the summary. That is why a newline, and not a comma, follows the 3; it also
  // keeps a number such as 30 from matching.
  EXPECT_NE(r.out.find("\"findingCount\": 3\n"), std::string::npos) << r.out;
  // A closing brace at the start of the last line shows that the document was written to its end
  // even though the exit status is 1.
  EXPECT_TRUE(r.out.ends_with("\n}\n")) << r.out;
}

// Puts one stray finding at a time next to a complete requirement. The summary then reads 1
// complete and 0 incomplete, yet the status must be 1, so the exit status can't be derived from
// completeness alone.
TEST(CheckCommandTest, AnyFindingExitsOneEvenWhenEveryRequirementIsComplete) {
  struct Case {
    const char* file;
    const char* content;
    // The finding's line without its two-space indent and its newline, which the expected text
    // below adds.
    const char* finding;
  };
  // The expected locations differ in detail: the first two findings name a line, while the
  // scan_error names only the file. In the last case the byte 0xff can't occur in valid UTF-8, so
  // the file is unreadable as text even though its first line is plain ASCII.
  const Case cases[] = {
      {"ghost.md", "[doc->REQ-Z-999]\n",
       "[must] undeclared_id REQ-Z-999 ghost.md:1 \u2014 Tag references an ID not declared in "
       "the manifest"},
      {"bad.md", "\n[doc -> REQ-A-001]\n",
       "[must] parse_error bad.md:2 \u2014 Tag-shaped token does not match [stage->REQ-ID]"},
      {"binary.md", "ok\n\xff\n",
       "[must] scan_error binary.md \u2014 stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    // A new repository for each case keeps the earlier case's file out of the scan; otherwise the
    // count of one finding would be wrong from the second case on.
    TempRepo repo;
    repo.write("zandrel.toml",
               "[[requirements]]\n"
               "id = \"REQ-A-001\"\n"
               "required_stages = [\"doc\"]\n");
    repo.write("a.md", "[doc->REQ-A-001]\n");
    repo.write(c.file, c.content);
    const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.err, "") << c.file;
    // The first group of literals is wrapped in std::string because c.finding is a plain pointer,
    // and two pointers can't be joined with +.
    EXPECT_EQ(r.out, std::string("REQ-A-001\n"
                                 "  required stages: [doc]\n"
                                 "  [OK] doc\n"
                                 "        a.md:1\n"
                                 "  [--] impl (not required)\n"
                                 "  [--] unit (not required)\n"
                                 "  [--] int (not required)\n"
                                 "\n"
                                 "other findings:\n"
                                 "  ") +
                         c.finding +
                         "\n"
                         "\n"
                         "1 requirement(s), 1 complete, 0 incomplete, 1 finding(s)\n");
  }
}

TEST(CheckCommandTest, RootDefaultsToTheWorkingDirectory) {
  TempRepo repo;
  write_complete_repo(repo);
  // The empty second argument is the standard input; it is given only to reach the third, the
  // working directory.
  const RunResult r = run_zandrel({"check"}, "", repo.root());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("2 requirement(s), 2 complete, 0 incomplete, 0 finding(s)\n"));
}

TEST(CheckCommandTest, ManifestErrorGoesToStderrWithExitTwo) {
  struct Case {
    const char* manifest;  // nullptr: no manifest at all
    const char* message;
  };
  // Covers a manifest that can't be read, one that contradicts itself and one that refers to an id
  // it doesn't declare. The index in signoffs[0] counts from zero, so it names the first entry.
  const Case cases[] = {
      {nullptr,
       "manifest_error: cannot read zandrel.toml (No such file or directory (os error 2))\n"},
      {"[[requirements]]\nid = \"REQ-A-001\"\n[[requirements]]\nid = \"REQ-A-001\"\n",
       "manifest_error: duplicate requirement id 'REQ-A-001'\n"},
      {"[[signoffs]]\nrequirement = \"REQ-Z-999\"\nstage = \"doc\"\nurl = \"https://x\"\n",
       "manifest_error: signoffs[0] references undeclared requirement 'REQ-Z-999'\n"},
  };
  for (const Case& c : cases) {
    TempRepo repo;
    // With nullptr nothing is written, so the repository directory exists but is empty. The check
    // also matters because a std::string must not be built from a null pointer.
    if (c.manifest != nullptr) repo.write("zandrel.toml", c.manifest);
    const RunResult r = run_zandrel({"check", "--root", repo.root().string()});
    EXPECT_EQ(r.status, 2) << c.message;
    // Standard output stays empty on a manifest error, so a consumer never receives a partial
    // report.
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(CheckCommandTest, UsageErrorsExitTwo) {
  // In order: no command, an unknown command, a bad option value, an unknown option, and an option
  // whose value is missing.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"check", "--format", "xml"},
      {"check", "--no-such-flag"},
      {"check", "--root"},
  };
  for (const auto& args : bad) {
    const RunResult r = run_zandrel(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    // Only the presence of a message is required here; exact wording for several such errors is
    // pinned in the command line tests.
    EXPECT_NE(r.err, "") << ::testing::PrintToString(args);
  }
}

TEST(CheckCommandTest, HelpAndVersionExitZero) {
  const RunResult help = run_zandrel({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("check"), std::string::npos);
  const RunResult version = run_zandrel({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the prefix is compared, so a new version number doesn't break the test.
  EXPECT_TRUE(version.out.starts_with("zandrel ")) << version.out;
}

TEST(CheckCommandTest, DemoRepositoryIsComplete) {
  const RunResult r =
      run_zandrel({"check", "--root", std::string(ZANDREL_SOURCE_DIR) + "/examples/demo"});
  // Both streams are printed on failure because findings are written to standard output, while
  // manifest errors go to standard error.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// An exclude pattern naming a directory excludes no file, as it always has;
// the command says so on stderr and the report stays what it was.
TEST(CheckCommandTest, PatternsNamingADirectoryAreWarnedAboutOnStderr) {
  TempRepo repo;
  // The first two patterns name the directory, with and without a slash, and each must be warned
  // about. The third matches file paths, so it gets no warning even though no Python file exists
  // here.
  repo.write("zandrel.toml",
             "[scan]\n"
             "exclude = [\"vendor\", \"vendor/\", \"vendor/**/*.py\"]\n"
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "required_stages = [\"doc\"]\n");
  // The only evidence lies below the directory the patterns name. REQ-A-001 can be complete only
  // if this file is still scanned.
  repo.write("vendor/a.md", "[doc->REQ-A-001]\n");
  const std::string root = repo.root().string();
  // One warning per pattern, in the order the manifest lists them, each quoting its pattern
  // exactly as written.
  const std::string warnings =
      "warning: scan exclude 'vendor' excludes no file, since patterns match file paths, not "
      "directories; use 'vendor/**' to exclude everything below the directory\n"
      "warning: scan exclude 'vendor/' excludes no file, since patterns match file paths, not "
      "directories; use 'vendor/**' to exclude everything below the directory\n";

  const RunResult check = run_zandrel({"check", "--root", root});
  // Warnings are not findings: the status stays 0 and the summary still counts zero.
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, warnings);
  EXPECT_EQ(check.out,
            "REQ-A-001\n"
            "  required stages: [doc]\n"
            "  [OK] doc\n"
            "        vendor/a.md:1\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "\n"
            "1 requirement(s), 1 complete, 0 incomplete, 0 finding(s)\n");

  // Every command that reads the manifest says it; JSON output is unchanged.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--root", root, "--format", "json"},
        std::vector<std::string>{"lint", "--root", root},
        std::vector<std::string>{"review", "--root", root}}) {
    const RunResult r = run_zandrel(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, warnings) << args[0];
  }
}

}  // namespace
}  // namespace zandrel::testing
