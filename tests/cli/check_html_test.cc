// End-to-end runs of `zandrel check --format html`: what the command gathers
// for the page (the heading, the link template, the git revision) and how it
// refuses a link template that is not a web address.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

// The only required stage has its tag, so a check of this repository exits 0. Tests that want a
// finding must take that tag away.
void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "title = \"Alpha\"\n"
             "required_stages = [\"doc\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
}

// The identity goes in with -c ahead of the subcommand, so commits work on a machine with no git
// user configured. A fatal assertion may only stand in a function returning void, and it leaves
// this helper, not the test that called it.
void git(const TempRepo& repo, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-c", "user.name=zandrel", "-c", "user.email=z@example.com"});
  const RunResult r = run_program(args, repo.root());
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(CheckHtmlTest, HeadingIsTheRootDirectoryNameOutsideGit) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The doctype and its newline are 16 characters, so this also shows that nothing is printed
  // ahead of the page.
  EXPECT_EQ(r.out.substr(0, 16), "<!DOCTYPE html>\n");
  // The version is written out here and in the other expected heads, so a new version means
  // changing them all. In a repository with a commit the same head goes on with "commit" and
  // "dirty"; equality here shows that neither is present.
  EXPECT_EQ(data_head(r.out), R"({"format":1,"title":")" + repo.root().filename().string() +
                                  R"(","version":"0.1.0")");
}

TEST(CheckHtmlTest, RelativeRootIsNamedByItsDirectory) {
  TempRepo repo;
  write_repo(repo);
  // Without --root the command works from its current directory, and the heading must still be
  // that directory's own name rather than a dot.
  const RunResult r = run_zandrel({"check", "--format", "html"}, "", repo.root());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(data_head(r.out), R"({"format":1,"title":")" + repo.root().filename().string() +
                                  R"(","version":"0.1.0")");
}

TEST(CheckHtmlTest, TitleAndLinkTemplateReachThePage) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html",
                                   "--title", "Payments <core>", "--link-template",
                                   "https://git.example.com/org/repo/blob/main/{path}#L{line}"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<title>Payments &lt;core&gt;</title>"), std::string::npos);
  EXPECT_EQ(data_head(r.out),
            R"({"format":1,"title":"Payments \u003ccore>","version":"0.1.0",)"
            R"("linkTemplate":"https://git.example.com/org/repo/blob/main/{path}#L{line}")");
}

TEST(CheckHtmlTest, FindingsStillExitOne) {
  TempRepo repo;
  write_repo(repo);
  // Overwriting a.md removes the only doc tag, which turns the complete requirement into a
  // missing_stage finding.
  repo.write("a.md", "nothing here\n");
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find(R"("findings":[["missing_stage",0,"REQ-A-001","doc")"), std::string::npos);
}

// Commits everything in `repo`, a new git repository; returns the commit.
std::string commit_everything(const TempRepo& repo) {
  // The order matters: the repository must exist before files are staged, and only staged files
  // enter the commit. Without the add, git would find nothing to commit and fail.
  git(repo, {"init", "-q"});
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "first"});
  const RunResult head = run_program({"git", "rev-parse", "HEAD"}, repo.root());
  EXPECT_EQ(head.status, 0) << head.err;
  // rev-parse prints the 40 hex digits of the commit id and a newline; the cut drops the newline
  // so the id can be placed inside the expected JSON.
  return head.out.substr(0, 40);
}

TEST(CheckHtmlTest, RevisionNamesTheCommitAndWhetherTheTreeChanged) {
  TempRepo repo;
  write_repo(repo);
  const std::string commit = commit_everything(repo);
  // Built once for both runs, which may differ only in what follows the version: the commit stays
  // the same and the dirty flag flips.
  const std::string prefix =
      R"({"format":1,"title":")" + repo.root().filename().string() + R"(","version":"0.1.0",)";

  RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(data_head(r.out), prefix + R"("commit":")" + commit + R"(","dirty":false)");

  // No tracked file is touched, so this shows that an untracked file alone is enough to make the
  // tree dirty.
  repo.write("new.md", "an untracked file\n");
  r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html"});
  EXPECT_EQ(data_head(r.out), prefix + R"("commit":")" + commit + R"(","dirty":true)");
}

// A page written with --output beside another format on standard output
// names the revision just as one on standard output does.
TEST(CheckHtmlTest, PageWrittenWithOutputCarriesTheRevision) {
  TempRepo repo;
  write_repo(repo);
  const std::string commit = commit_everything(repo);
  repo.write("new.md", "an untracked file\n");
  TempRepo elsewhere;
  // The page goes to a second temporary directory, so writing it adds nothing to the repository
  // being checked. The dirty flag expected below comes from new.md alone.
  const std::string page = (elsewhere.root() / "report.html").string();
  const RunResult r = run_zandrel(
      {"check", "--root", repo.root().string(), "--format", "text", "--output", "html=" + page});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(data_head(testing_support::slurp(page)),
            R"({"format":1,"title":")" + repo.root().filename().string() +
                R"(","version":"0.1.0","commit":")" + commit + R"(","dirty":true)");
}

TEST(CheckHtmlTest, ChangesOutsideTheRootLeaveItClean) {
  TempRepo repo;
  repo.write("other/x.md", "x\n");
  // With no required stages the requirement is complete without any tag, which keeps the exit
  // status at 0.
  repo.write("sub/zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = []\n");
  git(repo, {"init", "-q"});
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "first"});
  // This file is tracked and now differs from the commit, so a status of the whole work tree would
  // be dirty. Only changes beneath sub, the root given to the command, may count.
  repo.write("other/x.md", "changed\n");
  const RunResult r =
      run_zandrel({"check", "--root", (repo.root() / "sub").string(), "--format", "html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(data_head(r.out).find(R"("dirty":false)"), std::string::npos) << data_head(r.out);
}

TEST(CheckHtmlTest, RepositoryWithoutCommitsHasNoRevision) {
  TempRepo repo;
  write_repo(repo);
  // After init alone HEAD names no commit yet. The command must treat that as having no revision
  // to show: exit 0, nothing on standard error and no commit in the data.
  git(repo, {"init", "-q"});
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(data_head(r.out).find("commit"), std::string::npos);
}

// Bad input: exit 2 with one line on standard error, nothing on standard
// output, and no scan.
TEST(CheckHtmlTest, LinkTemplateMustBeAWebAddressWithAPath) {
  struct Case {
    const char* link_template;
    const char* error;
  };
  // The first three templates all contain {path}, so only the scheme can be what is refused: a
  // script, another protocol, and an address with no scheme at all. The last has a good scheme and
  // lacks only {path}.
  const Case cases[] = {
      {"javascript:alert(1)//{path}",
       "--link-template must be an http:// or https:// URL, not 'javascript:alert(1)//{path}'\n"},
      {"ftp://files.example.com/{path}",
       "--link-template must be an http:// or https:// URL, not "
       "'ftp://files.example.com/{path}'\n"},
      {"//git.example.com/{path}",
       "--link-template must be an http:// or https:// URL, not '//git.example.com/{path}'\n"},
      {"https://git.example.com/blob/main",
       "--link-template needs {path} where the file goes, in "
       "'https://git.example.com/blob/main'\n"},
  };
  TempRepo repo;
  repo.write("zandrel.toml", "this is not toml = = =\n");  // a scan would fail differently
  for (const Case& c : cases) {
    const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html",
                                     "--link-template", c.link_template});
    EXPECT_EQ(r.status, 2) << c.link_template;
    EXPECT_EQ(r.out, "") << c.link_template;
    // The whole of standard error is compared, so a manifest error printed as well would fail the
    // case.
    EXPECT_EQ(r.err, c.error);
  }
}

TEST(CheckHtmlTest, UpperCaseSchemeIsAWebAddress) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "html",
                                   "--link-template", "HTTPS://git.example.com/{path}"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace zandrel::testing
