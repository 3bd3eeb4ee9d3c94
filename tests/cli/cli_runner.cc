/*
 * Gives the end-to-end tests their fixtures and runs programs as real child processes. Both public
 * run functions hand a full argument vector to one helper, which feeds standard input from a file,
 * captures both output streams in files, waits for the child and reads the results back. Those
 * files live in a TempRepo of their own, so the class serves both as test fixture and as scratch
 * space. Cleanup relies on object lifetime, so the captured text must be read before the scratch
 * object goes.
 */
#include "cli/cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

using testing_support::slurp;

RunResult run_with_input(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::string& stdin_text);

}  // namespace

TempRepo::TempRepo() {
  // mkdtemp replaces the X characters in place, so it needs this writable string; afterwards the
  // string holds the real directory name.
  std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  root_ = pattern;
}

TempRepo::~TempRepo() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TempRepo::write(const std::string& relative, const std::string& content) const {
  const std::filesystem::path path = root_ / relative;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so a child started afterwards
  // sees the full content.
  std::ofstream(path, std::ios::binary) << content;
}

namespace {

RunResult run_with_input(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::string& stdin_text) {
  // Kept apart from the repository under test, so the capture files never show up in its scan.
  TempRepo scratch;
  const auto in_path = scratch.root() / "stdin";
  // With files, a child that writes a lot can't block on a full pipe while the parent waits for
  // it.
  const auto out_path = scratch.root() / "stdout";
  const auto err_path = scratch.root() / "stderr";
  std::ofstream(in_path, std::ios::binary) << stdin_text;

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Only the child changes directory; the test process keeps its own.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  return run_with_input(argv, cwd, "");
}

RunResult run_zandrel(const std::vector<std::string>& args, const std::string& stdin_text,
                      const std::filesystem::path& cwd) {
  std::vector<std::string> argv{ZANDREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_with_input(argv, cwd, stdin_text);
}

// For a page whose data element starts {"a":1,"summary": the result is {"a":1, without the comma.
std::string data_head(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const size_t begin = page.find(open);
  if (begin == std::string::npos) return "no data element";
  const size_t end = page.find(",\"summary\"", begin);
  return page.substr(begin + open.size(), end - begin - open.size());
}

}  // namespace zandrel::testing
