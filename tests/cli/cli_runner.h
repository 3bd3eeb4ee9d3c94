// Runs the real zandrel binary for end-to-end tests, and builds small
// repositories in temporary directories for it to check.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zandrel::testing {

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs the zandrel binary with `args`, standard input from `stdin_text`, in
// the working directory `cwd` (the test's own when empty).
RunResult run_zandrel(const std::vector<std::string>& args, const std::string& stdin_text = "",
                      const std::filesystem::path& cwd = {});

// Runs any program with `args` in `cwd`; for setting up fixtures (git).
RunResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// The data element of an HTML report page, from its first member up to
// "summary"; "no data element" when the page has none.
std::string data_head(const std::string& page);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempRepo {
 public:
  TempRepo();
  ~TempRepo();
  TempRepo(const TempRepo&) = delete;
  TempRepo& operator=(const TempRepo&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Writes `content` to `relative` under the root, creating directories.
  void write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path root_;
};

}  // namespace zandrel::testing
