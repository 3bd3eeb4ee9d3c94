// The options only some formats of `zandrel check` read (--title,
// --link-template): a run that writes no format reading one says so on
// standard error and otherwise prints what it printed before; the help
// names the formats that read each.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "zandrel/output/formats.h"

namespace zandrel::testing {
namespace {

const std::string TEMPLATE = "https://git.example.com/r/blob/main/{path}#L{line}";

void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha sends the reply\"\n"
             "required_stages = [\"doc\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
}

TEST(FormatOptionsTest, OptionNoFormatWrittenReadsIsWarnedAbout) {
  TempRepo repo;
  write_repo(repo);
  struct Case {
    std::vector<std::string> args;  // after "check"
    std::string err;
  };
  const Case cases[] = {
      {{"--title", "Shop"},
       "zandrel check: warning: --title is ignored: text does not read it (markdown and html "
       "do)\n"},
      {{"--format", "json", "--link-template", TEMPLATE},
       "zandrel check: warning: --link-template is ignored: json does not read it (html does)\n"},
      {{"--format", "markdown", "--link-template", TEMPLATE},
       "zandrel check: warning: --link-template is ignored: markdown does not read it (html "
       "does)\n"},
      {{"--format", "sarif", "--title", "Shop", "--link-template", TEMPLATE},
       "zandrel check: warning: --title is ignored: sarif does not read it (markdown and html "
       "do)\n"
       "zandrel check: warning: --link-template is ignored: sarif does not read it (html "
       "does)\n"},
      // Every format written counts, each named once.
      {{"--title", "Shop", "--output", "json=r.json", "--output", "junit=r.xml", "--output",
        "json=s.json"},
       "zandrel check: warning: --title is ignored: text, json and junit do not read it "
       "(markdown and html do)\n"},
      // A format that reads it, on standard output or in a file: no warning.
      {{"--format", "html", "--title", "Shop", "--link-template", TEMPLATE}, ""},
      {{"--format", "markdown", "--title", "Shop"}, ""},
      {{"--title", "Shop", "--link-template", TEMPLATE, "--output", "html=r.html"}, ""},
      {{"--format", "json", "--title", "Shop", "--output", "markdown=r.md"}, ""},
      // An empty value is no wish.
      {{"--title", ""}, ""},
  };
  const RunResult plain = run_zandrel({"check"}, "", repo.root());
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zandrel(args, "", repo.root());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
  // The warning is all that changes: the report is the same.
  EXPECT_EQ(run_zandrel({"check", "--title", "Shop"}, "", repo.root()).out, plain.out);
}

// The help of --title and --link-template names the formats of the table
// that read them, and --jobs shows its value as N.
TEST(FormatOptionsTest, HelpNamesTheFormatsReadingEachOption) {
  const RunResult help = run_zandrel({"check", "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find(
                "  --title TEXT                Heading of the markdown and html reports (default"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("source location of the html report"), std::string::npos) << help.out;
  for (const char* command : {"check", "review", "diff"}) {
    const RunResult sub = run_zandrel({command, "--help"});
    EXPECT_NE(sub.out.find("--jobs N "), std::string::npos) << command << sub.out;
    EXPECT_EQ(sub.out.find("N:N"), std::string::npos) << command << sub.out;
  }
}

}  // namespace
}  // namespace zandrel::testing
