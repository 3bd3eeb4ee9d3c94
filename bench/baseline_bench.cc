// Time and memory of reading a baseline (`zandrel check --baseline`): valid
// reports of 25, 50 and 100 MiB, each against reading the same file's bytes
// alone and against parsing it whole into a JSON document, and a file of
// 50 MiB of "[". Each measurement runs in a fresh child process, so that its
// peak memory is its own; memory is the growth of the peak resident set, and
// the rate is the file's size over the processor time.
// Targets: time linear in the size, memory within 3 x the file (the bytes
// read, then the keys kept), and the nesting bomb refused at once.
//
//   baseline_bench [DIR]     writes its files in DIR (default: the system's
//                            temporary directory) and removes them
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "common/read_file.h"
#include "trace/baseline.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t MIB = size_t{1} << 20;

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Processor time used so far, user and system, in seconds: steadier than
// the wall clock on a busy machine.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A report of schema version 1 as `zandrel check --format json` writes it,
// of about `bytes`: a summary, then findings of every kind.
std::string valid_report(size_t bytes) {
  std::string text = R"({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 0,
    "completeCount": 0,
    "incompleteCount": 0,
    "findingCount": 0
  },
  "requirements": [],
  "findings": [)";
  text.reserve(bytes + 1024);
  for (size_t i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += i == 0 ? "\n" : ",\n";
    if (i % 2 == 0) {
      text += R"(    {
      "code": "undeclared_id",
      "severity": "must",
      "requirementId": "REQ-Z-)" +
              n + R"(",
      "path": "src/module)" +
              std::to_string(i % 97) + "/file_" + n + R"(.rs",
      "line": 42,
      "message": "Tag names an undeclared requirement id"
    })";
    } else {
      text += R"(    {
      "code": "missing_stage",
      "severity": "must",
      "requirementId": "REQ-A-)" +
              n + R"(",
      "stage": "impl",
      "message": "Requirement is missing implementation evidence"
    })";
    }
  }
  return text + "\n  ]\n}\n";
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs `step` in a child process and prints its time and memory growth
// against the file's size; `step` returns what to print after them.
void measure(const char* name, const fs::path& file,
             const std::function<std::string(const fs::path&)>& step) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const double before = peak_mib();
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = step(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;
    const double grown = peak_mib() - before;
    const double file_mib = static_cast<double>(fs::file_size(file)) / MIB;
    std::printf(
        "%-22s %-15s %6.1f MiB  time %6.3f s, cpu %6.3f s (%6.1f MiB/s)  memory %6.1f MiB "
        "(%4.2f x)  %s\n",
        file.filename().c_str(), name, file_mib, seconds, cpu, file_mib / cpu, grown,
        grown / file_mib, outcome.c_str());
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("%-22s %-15s the measuring process failed\n", file.filename().c_str(), name);
  }
}

std::string read_bytes(const fs::path& file) {
  const auto text = zandrel::read_regular_file(file);
  return text.ok() ? std::to_string(text.value().size()) + " bytes" : text.error().message;
}

std::string parse_whole(const fs::path& file) {
  const auto text = zandrel::read_regular_file(file);
  if (!text.ok()) return text.error().message;
  try {
    const nlohmann::json document = nlohmann::json::parse(text.value());
    return std::to_string(document["findings"].size()) + " findings";
  } catch (const nlohmann::json::exception& e) {
    return e.what();
  }
}

std::string read_baseline(const fs::path& file) {
  const auto baseline = zandrel::read_baseline(file);
  return baseline.ok() ? std::to_string(baseline.value().findings.size()) + " findings"
                       : baseline.error().message;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  for (const size_t mib : {25, 50, 100}) {
    const fs::path file = dir / ("baseline-" + std::to_string(mib) + ".json");
    write_file(file, valid_report(mib * MIB));
    measure("bytes alone", file, read_bytes);
    measure("whole document", file, parse_whole);
    measure("read_baseline", file, read_baseline);
    fs::remove(file);
  }
  const fs::path bomb = dir / "baseline-brackets.json";
  write_file(bomb, std::string(50 * MIB, '['));
  measure("bytes alone", bomb, read_bytes);
  measure("read_baseline", bomb, read_baseline);
  fs::remove(bomb);
  return 0;
}
