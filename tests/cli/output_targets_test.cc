// `zandrel check --output` in a checkout that someone else prepared: a link
// planted where a report goes, a report file with set-ID bits, an output
// aimed at the command's own inputs, and a run ended by a signal while a
// report is being written.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::slurp;

// One requirement without its implementation: a report with a finding.
void write_small_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The shipped workflow's report names, committed as links to a file the CI
// user can write: refused before the scan, and the file stays as it was.
// [unit->ZR-OUTPUT-LINK-001]
TEST(OutputTargetsTest, PlantedLinkIsRefusedNotWrittenThrough) {
  TempRepo repo;
  TempRepo elsewhere;
  write_small_repo(repo);
  elsewhere.write("victim.txt", "precious\n");
  const fs::path victim = elsewhere.root() / "victim.txt";
  fs::create_symlink(victim, repo.root() / "zandrel-junit.xml");
  fs::create_symlink("../" + elsewhere.root().filename().string() + "/victim.txt",
                     repo.root() / "zandrel.sarif");
  const std::vector<std::string> before = names_in(repo.root());
  struct Case {
    std::vector<std::string> outputs;
    std::string err;
  };
  const Case cases[] = {
      {{"junit=zandrel-junit.xml"},
       "zandrel check: cannot write to zandrel-junit.xml: it is a symbolic link (a report is "
       "never written through one)\n"},
      {{"json=fresh.json", "sarif=zandrel.sarif"},
       "zandrel check: cannot write to zandrel.sarif: it is a symbolic link (a report is never "
       "written through one)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    for (const std::string& output : c.outputs) {
      args.push_back("--output");
      args.push_back(output);
    }
    const RunResult r = run_zandrel(args, "", repo.root());
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(slurp(victim), "precious\n");
  EXPECT_EQ(names_in(elsewhere.root()), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(names_in(repo.root()), before);
  EXPECT_TRUE(fs::is_symlink(repo.root() / "zandrel-junit.xml"));
  EXPECT_TRUE(fs::is_symlink(repo.root() / "zandrel.sarif"));
}

TEST(OutputTargetsTest, ReplacedReportLosesSetIdAndStickyBits) {
  TempRepo repo;
  write_small_repo(repo);
  repo.write("report.txt", "old\n");
  const fs::path report = repo.root() / "report.txt";
  ASSERT_EQ(::chmod(report.c_str(), 07755), 0);
  ASSERT_EQ(mode_of(report), 07755u);
  const RunResult r = run_zandrel({"check", "--output", "text=report.txt"}, "", repo.root());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(mode_of(report), 0755u);
  EXPECT_EQ(slurp(report), r.out);
}

// An output that would replace a file the command reads is refused before
// anything is read or written, however the path reaches that file.
TEST(OutputTargetsTest, OutputOverAnInputIsRefused) {
  TempRepo repo;
  write_small_repo(repo);
  repo.write("baseline.json", "{\"schemaVersion\": 1, \"findings\": []}\n");
  repo.write("sub/.keep", "");
  fs::create_symlink("zandrel.toml", repo.root() / "manifest-link");
  fs::create_symlink(".", repo.root() / "here");
  fs::create_hard_link(repo.root() / "zandrel.toml", repo.root() / "hard.toml");
  fs::create_symlink("baseline.json", repo.root() / "baseline-link");
  const std::string root = fs::canonical(repo.root()).string();
  const auto manifest_in = [](const std::string& request, const std::string& manifest) {
    return "zandrel check: --output '" + request + "' would overwrite " + manifest +
           ", the manifest this command reads\n";
  };
  const auto baseline_in = [](const std::string& request) {
    return "zandrel check: --output '" + request +
           "' would overwrite baseline.json, the baseline this command reads\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string cwd;  // under the repository
    std::string err;
  };
  const Case cases[] = {
      {{"--output", "json=zandrel.toml"}, "", manifest_in("json=zandrel.toml", "./zandrel.toml")},
      {{"--output", "text=sub/../zandrel.toml"},
       "",
       manifest_in("text=sub/../zandrel.toml", "./zandrel.toml")},
      {{"--output", "json=manifest-link"}, "", manifest_in("json=manifest-link", "./zandrel.toml")},
      {{"--output", "json=here/zandrel.toml"},
       "",
       manifest_in("json=here/zandrel.toml", "./zandrel.toml")},
      {{"--output", "json=hard.toml"}, "", manifest_in("json=hard.toml", "./zandrel.toml")},
      // Found by the upward search, and named with --root.
      {{"--output", "json=../zandrel.toml"},
       "sub",
       manifest_in("json=../zandrel.toml", "../zandrel.toml")},
      {{"--root", root, "--output", "json=" + root + "/zandrel.toml"},
       "sub",
       manifest_in("json=" + root + "/zandrel.toml", root + "/zandrel.toml")},
      {{"--baseline", "baseline.json", "--output", "json=baseline.json"},
       "",
       baseline_in("json=baseline.json")},
      {{"--baseline", "baseline.json", "--output", "json=baseline-link"},
       "",
       baseline_in("json=baseline-link")},
      // A good output before the bad one is not written either.
      {{"--output", "json=fresh.json", "--output", "text=zandrel.toml"},
       "",
       manifest_in("text=zandrel.toml", "./zandrel.toml")},
  };
  const std::vector<std::string> before = names_in(repo.root());
  const std::string manifest = slurp(repo.root() / "zandrel.toml");
  const std::string baseline = slurp(repo.root() / "baseline.json");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zandrel(args, "", repo.root() / c.cwd);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(names_in(repo.root()), before);
  EXPECT_EQ(slurp(repo.root() / "zandrel.toml"), manifest);
  EXPECT_EQ(slurp(repo.root() / "baseline.json"), baseline);
  EXPECT_TRUE(fs::is_symlink(repo.root() / "manifest-link"));
  EXPECT_TRUE(fs::is_symlink(repo.root() / "baseline-link"));
}

// A manifest that is itself a link: neither the link nor the file behind
// it may be replaced.
TEST(OutputTargetsTest, OutputOverALinkedManifestIsRefused) {
  TempRepo repo;
  repo.write("real.toml", "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n");
  fs::create_symlink("real.toml", repo.root() / "zandrel.toml");
  for (const std::string request : {"json=zandrel.toml", "json=real.toml"}) {
    const RunResult r = run_zandrel({"check", "--output", request}, "", repo.root());
    EXPECT_EQ(r.status, 2) << request;
    EXPECT_EQ(r.err, "zandrel check: --output '" + request +
                         "' would overwrite ./zandrel.toml, the manifest this command reads\n");
  }
  EXPECT_TRUE(fs::is_symlink(repo.root() / "zandrel.toml"));
  EXPECT_EQ(slurp(repo.root() / "real.toml"),
            "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\n");
}

// A repository whose report takes a while to write: many requirements,
// each missing a stage, with long titles.
void write_large_repo(const TempRepo& repo) {
  std::string manifest;
  std::string doc;
  const std::string padding(150, 'x');
  for (int i = 10000; i < 20000; ++i) {
    const std::string id = "REQ-A-" + std::to_string(i);
    manifest += "[[requirements]]\nid = \"" + id + "\"\ntitle = \"Title " + padding +
                "\"\nrequired_stages = [\"doc\", \"impl\"]\n";
    doc += "[doc->" + id + "]\n";
  }
  repo.write("zandrel.toml", manifest);
  repo.write("doc.md", doc);
}

// The temporary file of `target` (".NAME.tmp-..."), when one with content
// is in `dir`.
bool temporary_file_with_content(const fs::path& dir, const std::string& target) {
  const std::string prefix = "." + target + ".tmp-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    if (entry.file_size(ec) > 0 && !ec) return true;
  }
  return false;
}

// Runs `zandrel check --output json=report.json` in `repo` and ends it with
// `signal_number` while the report is being written: the command is
// stopped again and again until a temporary file with content stands
// beside the target, and is sent the signal while stopped, so the signal
// always arrives mid-write. Returns the wait status, or nothing when the
// command finished before it could be caught.
std::optional<int> interrupt_report(const TempRepo& repo, int signal_number) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // As a shell starts a foreground command, whatever started the tests.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    if (::chdir(repo.root().c_str()) != 0) ::_exit(127);
    ::execl(ZANDREL_BINARY, ZANDREL_BINARY, "check", "--format", "json", "--output",
            "json=report.json", "--jobs", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  for (;;) {
    ::kill(pid, SIGSTOP);
    if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return std::nullopt;
    if (temporary_file_with_content(repo.root(), "report.json")) break;
    ::kill(pid, SIGCONT);
    ::usleep(100);
  }
  ::kill(pid, signal_number);
  ::kill(pid, SIGCONT);
  while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
  }
  return status;
}

// [unit->ZR-OUTPUT-ATOMIC-001]
TEST(OutputTargetsTest, SignalMidWriteLeavesNoTemporaryFile) {
  TempRepo repo;
  write_large_repo(repo);
  repo.write("report.json", "the previous report\n");
  const std::vector<std::string> before = names_in(repo.root());
  for (const int signal_number : {SIGTERM, SIGINT}) {
    const std::optional<int> status = interrupt_report(repo, signal_number);
    ASSERT_TRUE(status.has_value()) << "the report was written before it could be interrupted";
    ASSERT_TRUE(WIFSIGNALED(*status)) << signal_number;
    EXPECT_EQ(WTERMSIG(*status), signal_number);
    EXPECT_EQ(names_in(repo.root()), before) << signal_number;
    EXPECT_EQ(slurp(repo.root() / "report.json"), "the previous report\n");
  }
}

}  // namespace
}  // namespace zandrel::testing
