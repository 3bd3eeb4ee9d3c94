// Time and memory of the library on small hostile inputs that once blew up:
//   diff-added        parse_diff on 10 MB of added lines in one run
//   diff-alternating  parse_diff on 10 MB of added lines between context lines
//                     (every added line a run of its own: the costliest shape)
//   diff-files        parse_diff on 10 MB of one-line files
//   tags-one-line     scan_file on one line of 100,000 distinct tags (2 MB)
//   long-exclude      Glob::matches of a 300 KB pattern of "**/" components,
//                     over 2,000 paths
//   long-class        the same with a bracket class of 50,000 members
// Each case runs in a fresh child process, so that its peak memory is its
// own; memory is the growth of the peak resident set once the input is
// built. Targets: parse_diff within 8 x its input in these, its costliest
// shapes (one map entry per file, one run per isolated line), and far below
// that for runs of added lines (16 x and 12 x before, 39 x in the command
// with its copies); tags-one-line and long-exclude well under a second
// (81 s and 15 s before), and so long-class.
//
//   hostile_bench           every case
//   hostile_bench CASE      one case, in this process
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/glob.h"
#include "zandrel/check.h"
#include "zandrel/git_diff.h"
#include "zandrel/scan.h"

namespace {

constexpr size_t DIFF_BYTES = 10 << 20;

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Repeats `piece` after `head` until the text holds `bytes`.
std::string fill(std::string head, std::string_view piece, size_t bytes) {
  head.reserve(bytes + piece.size());
  while (head.size() < bytes) head += piece;
  return head;
}

std::string many_files_diff() {
  std::string text;
  text.reserve(DIFF_BYTES + 64);
  for (size_t i = 0; text.size() < DIFF_BYTES; ++i) {
    text += "--- a/f\n+++ b/d/" + std::to_string(i) + ".rs\n@@ +1\n+\n";
  }
  return text;
}

struct Case {
  const char* name;
  std::function<std::string()> make_input;
  std::function<size_t(const std::string&)> run;  // returns a count to print
};

size_t run_parse_diff(const std::string& text) {
  const auto touched = zandrel::parse_diff(text);
  ZANDREL_CHECK(touched.ok(), "parse_diff failed");
  size_t lines = 0;
  for (const auto& [path, set] : touched.value()) lines += set.size();
  return lines;
}

// The three-byte UTF-8 form of `cp` (U+0800 to U+FFFF).
std::string utf8(char32_t cp) {
  return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
}

size_t match_2000_paths(const std::string& pattern) {
  const std::optional<zandrel::Glob> glob = zandrel::Glob::compile(pattern);
  ZANDREL_CHECK(glob.has_value(), "the pattern is valid");
  size_t matched = 0;
  for (int i = 0; i < 2000; ++i) {
    matched += glob->matches("src/module" + std::to_string(i) + "/file.rs");
  }
  return matched;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"diff-added",
       [] { return fill("--- a/f.rs\n+++ b/f.rs\n@@ -0,0 +1 @@\n", "+x\n", DIFF_BYTES); },
       run_parse_diff},
      {"diff-alternating",
       [] { return fill("--- a/f.rs\n+++ b/f.rs\n@@ -0,0 +1 @@\n", "+\n \n", DIFF_BYTES); },
       run_parse_diff},
      {"diff-files", many_files_diff, run_parse_diff},
      {"tags-one-line",
       [] {
         std::string line;
         for (int i = 0; i < 100000; ++i) line += "[impl->REQ-T-" + std::to_string(i) + "]";
         return line + "\n";
       },
       [](const std::string& text) {
         return zandrel::scan_file(text, zandrel::Lang::Markdown, "a.md",
                                   zandrel::builtin_stage_set())
             .hits.size();
       }},
      {"long-exclude", [] { return fill("", "**/", 300000) + "x.rs"; }, match_2000_paths},
      {"long-class",
       [] {
         // "*[...]*" with 50,000 members none of which touches another.
         std::string pattern = "*[";
         for (char32_t cp = 0x800; cp < 0x800 + 100000; cp += 2) pattern += utf8(cp);
         return pattern + "]*";
       },
       match_2000_paths},
  };
  return all;
}

int run_case(const Case& c) {
  const std::string input = c.make_input();
  const double before = peak_mib();
  const auto start = std::chrono::steady_clock::now();
  const size_t count = c.run(input);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double grown = peak_mib() - before;
  const double input_mib = static_cast<double>(input.size()) / (1 << 20);
  std::printf("%-17s input %7.2f MiB  time %7.3f s  memory %7.1f MiB (%4.1f x input)  [%zu]\n",
              c.name, input_mib, seconds, grown, grown / input_mib, count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const Case& c : cases()) {
      if (std::strcmp(argv[1], c.name) == 0) return run_case(c);
    }
    std::fprintf(stderr, "usage: hostile_bench [CASE]\n");
    return 2;
  }
  int failures = 0;
  for (const Case& c : cases()) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int status = run_case(c);
      std::fflush(stdout);
      ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%-17s the measuring process failed\n", c.name);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
