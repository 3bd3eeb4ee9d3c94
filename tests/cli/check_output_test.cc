// `zandrel check --output FORMAT=PATH`: further renderings of the same scan
// written to files, each replaced whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "cli/stream_runner.h"
#include "common/file_contents.h"
#include "common/text.h"
#include "zandrel/output/formats.h"

namespace zandrel::testing {
namespace {

using testing_support::names_in;
using testing_support::slurp;

// One requirement without its implementation and a tag naming an undeclared
// id: a report with findings, so exit 1 when everything is written.
void write_incomplete_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("ghost.rs", "// [impl->REQ-Z-999]\n");
}

// Every format of the table, as a file, is byte for byte what --format
// prints for it, and all of them come from one run.
// [unit->ZR-OUTPUT-MULTI-001]
TEST(CheckOutputTest, EachFileHoldsWhatFormatPrints) {
  TempRepo repo;
  write_incomplete_repo(repo);
  repo.write("reports/.keep", "");
  std::vector<std::string> args = {"check", "--format", "json"};
  for (const std::string& name : report_format_names()) {
    args.push_back("--output");
    args.push_back(name + "=reports/report." + name);
  }
  const RunResult all = run_zandrel(args, "", repo.root());
  EXPECT_EQ(all.status, 1) << all.err;
  EXPECT_EQ(all.err, "");
  for (const std::string& name : report_format_names()) {
    const RunResult alone = run_zandrel({"check", "--format", name}, "", repo.root());
    EXPECT_EQ(slurp(repo.root() / "reports" / ("report." + name)), alone.out) << name;
    if (name == "json") {
      EXPECT_EQ(all.out, alone.out);
    }
  }
  std::vector<std::string> expected = {".keep"};
  for (const std::string& name : report_format_names()) expected.push_back("report." + name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(repo.root() / "reports"), expected);
}

TEST(CheckOutputTest, ExistingFileIsReplacedWhole) {
  TempRepo repo;
  write_incomplete_repo(repo);
  repo.write("report.txt", std::string(100000, 'x'));
  const RunResult r = run_zandrel({"check", "--output", "text=report.txt"}, "", repo.root());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(slurp(repo.root() / "report.txt"), r.out);
}

// A file never takes colour or terminal escapes: those are for a person
// reading standard output.
TEST(CheckOutputTest, FilesAreNeverColouredEvenWhenStandardOutputIs) {
  TempRepo repo;
  write_incomplete_repo(repo);
  const RunResult plain = run_zandrel({"check"}, "", repo.root());
  const RunResult r =
      run_zandrel({"check", "--color", "always", "--output", "text=r.txt"}, "", repo.root());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out, plain.out);
  EXPECT_EQ(slurp(repo.root() / "r.txt"), plain.out);
}

// Usage errors come before the manifest is even read (this one is broken),
// print nothing on standard output and touch no file.
TEST(CheckOutputTest, UnusableOutputsAreUsageErrorsBeforeAnyScan) {
  TempRepo repo;
  repo.write("zandrel.toml", "not toml at all [\n");
  repo.write("kept.json", "kept");
  repo.write("a-dir/.keep", "");
  std::string known;
  for (const std::string& name : report_format_names()) known += (known.empty() ? "" : ", ") + name;
  struct Case {
    std::vector<std::string> outputs;
    std::string message;
  };
  const Case cases[] = {
      {{"json"}, "zandrel check: --output 'json' is not FORMAT=PATH\n"},
      {{"=r.json"}, "zandrel check: --output '=r.json' is not FORMAT=PATH\n"},
      {{"json="}, "zandrel check: --output 'json=' is not FORMAT=PATH\n"},
      {{"xml=r.xml"},
       "zandrel check: --output 'xml=r.xml': unknown format 'xml' (expected " + known + ")\n"},
      {{"JSON=r.json"},
       "zandrel check: --output 'JSON=r.json': unknown format 'JSON' (expected " + known + ")\n"},
      {{"json=missing/r.json"},
       "zandrel check: cannot write to missing/r.json: No such file or directory (os error 2)\n"},
      {{"json=a-dir"}, "zandrel check: cannot write to a-dir: Is a directory (os error 21)\n"},
      {{"json=kept.json/r.json"},
       "zandrel check: cannot write to kept.json/r.json: Not a directory (os error 20)\n"},
      {{"json=/dev/null"}, "zandrel check: cannot write to /dev/null: not a regular file\n"},
      {{"json=kept.json", "text=./a-dir/../kept.json"},
       "zandrel check: --output 'text=./a-dir/../kept.json' writes the same file as an earlier "
       "--output\n"},
      // Never a file named "-".
      {{"json=-"},
       "zandrel check: --output 'json=-' names no file: standard output carries the --format "
       "report (use --format json to have this one there)\n"},
      // A good output before a bad one is not written either.
      {{"text=fresh.txt", "xml=r.xml"},
       "zandrel check: --output 'xml=r.xml': unknown format 'xml' (expected " + known + ")\n"},
  };
  const std::vector<std::string> before = names_in(repo.root());
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    for (const std::string& output : c.outputs) {
      args.push_back("--output");
      args.push_back(output);
    }
    const RunResult r = run_zandrel(args, "", repo.root());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_EQ(names_in(repo.root()), before);
  EXPECT_EQ(slurp(repo.root() / "kept.json"), "kept");
}

// A directory nobody may create files in; for root, whose permissions are
// not checked, a file system that takes no new files.
TEST(CheckOutputTest, DirectoryThatTakesNoNewFilesIsAUsageError) {
  TempRepo repo;
  write_incomplete_repo(repo);
  std::filesystem::path dir = repo.root() / "locked";
  if (::geteuid() == 0) {
    dir = "/sys";
  } else {
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  // What the system says when a file is created there.
  const std::filesystem::path target = dir / "zandrel-report.json";
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_LT(fd, 0) << "expected " << dir << " to refuse new files";
  const std::string reason = os_error_text(errno);
  const RunResult r =
      run_zandrel({"check", "--output", "json=" + target.string()}, "", repo.root());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zandrel check: cannot write to " + target.string() + ": " + reason + "\n");
}

// A write that fails half-way (the file size limit stands in for a full
// disk) is exit 2 with the reason, and the previous report stays whole.
TEST(CheckOutputTest, FailedWriteIsExitTwoAndKeepsThePreviousFile) {
  TempRepo repo;
  std::string manifest;
  for (int i = 100; i < 160; ++i) {
    manifest += "[[requirements]]\nid = \"REQ-A-" + std::to_string(i) + "\"\n";
  }
  repo.write("zandrel.toml", manifest);
  repo.write("out/report.json", "the previous report\n");
  const RunResult r = run_zandrel_with(
      {"check", "--output", "json=out/report.json"},
      {.stdout_kind = StdoutKind::DevNull, .file_size_limit = 4096, .cwd = repo.root()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zandrel check: cannot write to out/report.json: File too large (os error 27)\n");
  EXPECT_EQ(slurp(repo.root() / "out/report.json"), "the previous report\n");
  EXPECT_EQ(names_in(repo.root() / "out"), std::vector<std::string>{"report.json"});
}

// Lost standard output is reported even when the files were written, and
// the files are still written.
TEST(CheckOutputTest, LostStandardOutputStillWritesTheFiles) {
  TempRepo repo;
  write_incomplete_repo(repo);
  const RunResult r = run_zandrel_with({"check", "--output", "json=r.json"},
                                       {.stdout_kind = StdoutKind::DevFull, .cwd = repo.root()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zandrel check: cannot write to standard output: No space left on device (os error "
            "28)\n");
  EXPECT_EQ(slurp(repo.root() / "r.json"),
            run_zandrel({"check", "--format", "json"}, "", repo.root()).out);
}

}  // namespace
}  // namespace zandrel::testing
