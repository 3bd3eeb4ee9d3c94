// parse_base and resolve_base, called directly: what `zandrel diff --base`
// takes apart before git is asked anything, and what a text that names a
// file rather than a commit resolves to.
#include "git_runner/base_revision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/git_repo.h"
#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

struct ParsedCase {
  const char* text;
  const char* from;
  std::optional<std::string> to;
  bool from_merge_base;
};

const ParsedCase PARSED[] = {
    {"main", "main", std::nullopt, false},
    {"A..B", "A", "B", false},
    {"A...B", "A", "B", true},
    {"A..", "A", "HEAD", false},
    {"..B", "HEAD", "B", false},
    {"...B", "HEAD", "B", true},
    {"..", "HEAD", "HEAD", false},
    // A path is taken as a revision here; resolving it says it is none.
    {"src/main.cc", "src/main.cc", std::nullopt, false},
    // The first "..." wins over the ".." inside it, and a later ".." stays
    // in the right end for git to refuse.
    {"A...B..C", "A", "B..C", true},
    {"HEAD~2^{commit}", "HEAD~2^{commit}", std::nullopt, false},
};

TEST(ParseBaseTest, TakesTheTextApart) {
  for (const ParsedCase& c : PARSED) {
    SCOPED_TRACE(c.text);
    const Result<BaseRevisions, ProcessError> parsed = parse_base(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed.value().from, c.from);
    EXPECT_EQ(parsed.value().to, c.to);
    EXPECT_EQ(parsed.value().from_merge_base, c.from_merge_base);
  }
}

struct RefusedCase {
  const char* text;
  const char* message;
};

const RefusedCase REFUSED[] = {
    {"", "refusing base revision '': a revision may not be empty"},
    {"-x", "refusing base revision '-x': a revision may not begin with '-'"},
    {"--output=x", "refusing base revision '--output=x': a revision may not begin with '-'"},
    {"A..-x", "refusing base revision 'A..-x': a revision may not begin with '-'"},
    {"-x...B", "refusing base revision '-x...B': a revision may not begin with '-'"},
};

TEST(ParseBaseTest, RefusesWhatGitWouldTakeForAnOption) {
  for (const RefusedCase& c : REFUSED) {
    SCOPED_TRACE(c.text);
    const Result<BaseRevisions, ProcessError> parsed = parse_base(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message, c.message);
    EXPECT_EQ(parsed.error().start_failure, std::nullopt);
  }
}

TEST(ResolveBaseTest, APathThatNamesAFileIsNoRevision) {
  testing_support::TempRepo scratch;
  const std::filesystem::path root = scratch.dir("repo");
  scratch.file("repo/notes.txt", "one\n");
  testing::git(root, {"init", "-q"});
  testing::git(root, {"add", "notes.txt"});
  testing::git(root, {"commit", "-q", "-m", "first"});

  const Result<BaseRevisions, ProcessError> parsed = parse_base("notes.txt");
  ASSERT_TRUE(parsed.ok());
  const Result<BaseCommits, ProcessError> resolved = resolve_base(root, parsed.value());
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error().message, "not a revision: notes.txt");

  const Result<BaseCommits, ProcessError> head = resolve_base(root, parse_base("HEAD").value());
  ASSERT_TRUE(head.ok()) << head.error().message;
  EXPECT_EQ(head.value().from, testing::git(root, {"rev-parse", "HEAD"}));
  EXPECT_EQ(head.value().to, std::nullopt);
}

}  // namespace
}  // namespace zandrel
