// The files the command writes reach the disk before they take their names:
// under strace, the temporary file is synced before it is renamed or linked
// into place, so a crash never leaves an empty report, baseline or manifest.
// Skipped where strace is missing or may not trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"
#include "common/file_contents.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

struct Syscall {
  std::string name;
  std::vector<std::string> args;  // as strace prints them
  long result = -1;
};

// Splits the text between a call's parentheses into its arguments, keeping
// quoted strings and strace's <path> decorations (which may hold commas and
// parentheses) whole. Returns the arguments and where the closing
// parenthesis stands.
std::pair<std::vector<std::string>, size_t> split_args(const std::string& text, size_t from) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;  // ( [ { nesting inside an argument
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t start = i;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      current += text.substr(start, i - start + 1);
      continue;
    }
    if (c == '<') {
      const size_t end = text.find('>', i);
      if (end == std::string::npos) break;
      current += text.substr(i, end - i + 1);
      i = end;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ')') {
      if (!current.empty()) args.push_back(current);
      return {args, i};
    }
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  return {args, std::string::npos};
}

// The calls of a trace written by `strace -f -o FILE`, in order; a call one
// thread began and finished later is put back together.
std::vector<Syscall> read_trace(const fs::path& file) {
  std::vector<Syscall> calls;
  std::map<std::string, std::string> unfinished;  // by process id
  std::istringstream in(testing_support::slurp(file));
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    const size_t call = line.find_first_not_of(' ', space);  // a process id may be padded
    if (call == std::string::npos) continue;
    const std::string pid = line.substr(0, space);
    std::string rest = line.substr(call);
    const std::string pause = " <unfinished ...>";
    if (rest.ends_with(pause)) {
      unfinished[pid] = rest.substr(0, rest.size() - pause.size());
      continue;
    }
    if (rest.starts_with("<... ")) {
      const size_t resumed = rest.find(" resumed>");
      if (resumed == std::string::npos) continue;
      rest = unfinished[pid] + rest.substr(resumed + 9);
      unfinished.erase(pid);
    }
    const size_t open = rest.find('(');
    if (open == std::string::npos || rest.substr(0, open).find(' ') != std::string::npos) continue;
    auto [args, close] = split_args(rest, open + 1);
    if (close == std::string::npos) continue;
    const size_t equals = rest.find(" = ", close);
    if (equals == std::string::npos) continue;
    calls.push_back({rest.substr(0, open), std::move(args),
                     std::strtol(rest.c_str() + equals + 3, nullptr, 10)});
  }
  return calls;
}

// The path inside a decoration: "3</tmp/a>" and "AT_FDCWD</tmp>" give
// "/tmp/a" and "/tmp"; a quoted string gives its text.
std::string path_in(const std::string& arg) {
  if (arg.size() >= 2 && arg.front() == '"') return arg.substr(1, arg.size() - 2);
  const size_t open = arg.find('<');
  if (open == std::string::npos || !arg.ends_with('>')) return "";
  return arg.substr(open + 1, arg.size() - open - 2);
}

// `path` with its symbolic links resolved as far as it exists, so that the
// names strace shows and the ones the test builds compare equal.
fs::path resolved(const fs::path& path) {
  std::error_code ignored;
  const fs::path real = fs::weakly_canonical(path, ignored);
  return real.empty() ? path : real;
}

// The file a directory argument and a name given relative to it stand for;
// an empty name (AT_EMPTY_PATH) stands for the descriptor itself.
fs::path named_file(const std::string& directory, const std::string& name, const fs::path& cwd) {
  const std::string file = path_in(name);
  if (file.empty()) return resolved(path_in(directory));
  if (file.front() == '/') return resolved(file);
  return resolved((directory.empty() ? cwd : fs::path(path_in(directory))) / file);
}

struct Move {
  fs::path from;
  fs::path to;
};

// What a successful rename or link moved or linked where; nothing for other calls.
std::optional<Move> move_of(const Syscall& call, const fs::path& cwd) {
  if (call.result != 0) return std::nullopt;
  const auto& a = call.args;
  if ((call.name == "rename" || call.name == "link") && a.size() >= 2) {
    return Move{named_file("", a[0], cwd), named_file("", a[1], cwd)};
  }
  if ((call.name == "renameat" || call.name == "renameat2" || call.name == "linkat") &&
      a.size() >= 4) {
    return Move{named_file(a[0], a[1], cwd), named_file(a[2], a[3], cwd)};
  }
  return std::nullopt;
}

struct Traced {
  RunResult run;
  std::vector<Syscall> calls;
  std::string trace;  // as strace wrote it, for failure messages
};

// Runs zandrel with `args` in `cwd` under strace, which writes its trace
// into `scratch`.
Traced run_traced(const std::vector<std::string>& args, const fs::path& cwd,
                  const TempRepo& scratch) {
  const fs::path out = scratch.root() / "trace";
  // LeakSanitizer stops the process's threads with ptrace itself, which a
  // traced process may not; the leak check stays with the other tests.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                   (asan && *asan ? ":" : "") + "detect_leaks=0";
  std::vector<std::string> argv{"strace",
                                "-f",
                                "-y",
                                "-s",
                                "4096",
                                "-o",
                                out.string(),
                                "-E",
                                asan_options,
                                "-e",
                                "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat",
                                ZANDREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  Traced traced;
  traced.run = run_program(argv, cwd);
  traced.calls = read_trace(out);
  traced.trace = testing_support::slurp(out);
  return traced;
}

// Why strace cannot be used on this machine, or "" when it can.
std::string strace_unusable() {
  TempRepo scratch;
  const RunResult probe =
      run_program({"strace", "-o", (scratch.root() / "t").string(), "true"}, scratch.root());
  if (probe.status == 127) return "strace is not installed";
  if (probe.status != 0) return "strace cannot trace here: " + probe.err;
  return "";
}

TEST(DurableWriteTest, DataIsSyncedBeforeTheFileTakesItsName) {
  if (const std::string why = strace_unusable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::vector<std::string> args;
    std::string written;  // relative to the repository
  };
  const Case cases[] = {
      {{"check", "--output", "json=report.json"}, "report.json"},
      {{"init"}, "zandrel.toml"},
  };
  for (const Case& c : cases) {
    TempRepo repo;
    if (c.args[0] == "check") {
      repo.write("zandrel.toml",
                 "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");
      repo.write("a.md", "[doc->REQ-A-001]\n");
    }
    TempRepo scratch;
    const Traced traced = run_traced(c.args, repo.root(), scratch);
    const std::string label = c.args[0] + "\n" + traced.trace;
    ASSERT_EQ(traced.run.status, 0) << label << traced.run.err;
    const fs::path target = resolved(repo.root() / c.written);
    ASSERT_FALSE(testing_support::slurp(target).empty()) << label;

    std::vector<fs::path> synced;
    std::optional<Move> placed;
    for (const Syscall& call : traced.calls) {
      if ((call.name == "fsync" || call.name == "fdatasync") && call.result == 0 &&
          !call.args.empty()) {
        synced.push_back(resolved(path_in(call.args[0])));
      }
      const std::optional<Move> move = move_of(call, repo.root());
      if (move && move->to == target) {
        placed = move;
        break;
      }
    }
    ASSERT_TRUE(placed.has_value()) << "nothing was renamed or linked to " << target << "\n"
                                    << label;
    EXPECT_NE(placed->from, target) << label;
    EXPECT_TRUE(std::find(synced.begin(), synced.end(), placed->from) != synced.end())
        << placed->from << " was put in place before it was synced\n"
        << label;
  }
}

}  // namespace
}  // namespace zandrel::testing
