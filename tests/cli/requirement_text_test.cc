// A requirement's `text` in the reports that show it, and the findings of a
// lock in every format of `check`.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// TOML drops the line break right after the opening quotes, so the text starts at "A user" and
// holds one inner break followed by two spaces. Two required stages let a test leave the
// requirement incomplete by tagging impl alone.
constexpr const char* MANIFEST =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Users sign in with their email address\"\n"
    "text = \"\"\"\nA user signs in with the address\n  and password of their account.\"\"\"\n"
    "required_stages = [\"impl\", \"unit\"]\n";

RunResult check(const TempRepo& repo, const std::string& format) {
  return run_zandrel({"check", "--root", repo.root().string(), "--format", format});
}

TEST(RequirementTextTest, JsonMarkdownAndHtmlShowTheStatement) {
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  repo.write("src/a.c", "// [impl->REQ-A-001]\n");
  const RunResult json = check(repo, "json");
  // JSON keeps the text as written: the inner break becomes the escape \n and the two spaces after
  // it stay. Matching the neighbouring keys as well pins the place of the text between title and
  // requiredStages.
  EXPECT_NE(json.out.find("      \"title\": \"Users sign in with their email address\",\n"
                          "      \"text\": \"A user signs in with the address\\n  and password "
                          "of their account.\",\n"
                          "      \"requiredStages\""),
            std::string::npos)
      << json.out;
  const RunResult markdown = check(repo, "markdown");
  // Markdown folds the break and its indentation into one space, so the whole statement stays
  // inside a single quoted line.
  EXPECT_NE(markdown.out.find(": missing unit\n"
                              "  > A user signs in with the address and password of their "
                              "account.\n"),
            std::string::npos)
      << markdown.out;
  const RunResult html = check(repo, "html");
  EXPECT_NE(html.out.find("\"texts\":[[0,\"A user signs in with the address\\n  and password "
                          "of their account.\"]],\"findings\""),
            std::string::npos)
      << html.out.substr(0, 2000);
  // The text listing keeps to ids and titles.
  EXPECT_EQ(check(repo, "text").out.find("password"), std::string::npos);
}

TEST(RequirementTextTest, LockFindingsTravelInEveryFormat) {
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  repo.write("src/a.c", "// [impl->REQ-A-001]\n");
  repo.write("tests/a_test.c", "// [unit->REQ-A-001]\n");
  // The ack has to succeed before the edits below, since it records the state that the later
  // checks compare with.
  ASSERT_EQ(run_zandrel({"ack", "--root", repo.root().string(), "--all"}).status, 0);
  // The changed wording puts evidence acknowledged for the old text in doubt, which gives the
  // suspect finding. The tag in src/more.c is added after the ack and gives the unconfirmed one.
  repo.write("zandrel.toml",
             std::string(MANIFEST).replace(std::string(MANIFEST).find("password"), 8, "passkey"));
  repo.write("src/more.c", "// [impl->REQ-A-001]\n");
  for (const std::string format :
       {"text", "json", "sarif", "github", "junit", "markdown", "html"}) {
    const RunResult r = check(repo, format);
    EXPECT_EQ(r.status, 1) << format << r.err;
    // Markdown escapes the underscore.
    const std::string underscore = format == "markdown" ? "\\_" : "_";
    EXPECT_NE(r.out.find("suspect" + underscore + "evidence"), std::string::npos) << format << "\n"
                                                                                  << r.out;
    EXPECT_NE(r.out.find("unconfirmed" + underscore + "evidence"), std::string::npos)
        << format << "\n"
        << r.out;
    // This file did not change after the ack, yet it is named because the requirement it covers
    // did.
    EXPECT_NE(r.out.find("tests/a" + underscore + "test.c"), std::string::npos) << format;
  }
  // Every stage holds evidence in doubt: incomplete, yet missing no stage.
  const RunResult markdown = check(repo, "markdown");
  EXPECT_EQ(markdown.out.find("missing impl"), std::string::npos) << markdown.out;
  EXPECT_NE(markdown.out.find("0 of 1 requirement complete"), std::string::npos) << markdown.out;
}

}  // namespace
}  // namespace zandrel::testing
