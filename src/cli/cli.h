// The zandrel command: the options of each subcommand, the function that
// runs it, and the steps every subcommand shares (loading the manifest,
// tracing, writing output). The command line itself is read in main.cc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "manifest/manifest.h"
#include "trace/trace.h"

namespace zandrel::cli {

// Exit statuses of the command.
inline constexpr int EXIT_CLEAN = 0;     // nothing to report
inline constexpr int EXIT_FINDINGS = 1;  // the report has findings
inline constexpr int EXIT_USAGE = 2;     // manifest error, usage error, unreadable input

struct CheckOptions {
  std::string root = ".";
  std::string format = "text";
  std::string title;          // the report's heading; default: the root directory's name
  std::string link_template;  // URL of a source location, with {path} and {line}
};

struct LintOptions {
  std::string root = ".";
  std::string format = "text";
};

struct ReviewOptions {
  std::string root = ".";
};

struct DiffOptions {
  std::string root = ".";
  std::string diff_file;
  std::string base;
  std::string base_manifest;
  std::string format = "text";
};

// Each runs its subcommand on parsed options and returns the exit status.
int run_check(const CheckOptions& options);
int run_lint(const LintOptions& options);
int run_review(const ReviewOptions& options);
int run_diff(const DiffOptions& options);

// Writes `text` to standard output as it stands.
void write_stdout(std::string_view text);

// Writes `message` and a line feed to standard error; returns EXIT_USAGE.
int fail(std::string_view message);

// The root of a command given no --root: "." when the current directory
// holds zandrel.toml, else the relative path ("..", "../..", ...) of the
// nearest parent that does. When none does, up to the file system root,
// prints a message naming the directories searched and returns nothing.
std::optional<std::string> find_root_or_report();

// Loads the manifest of `root`; on failure prints its message on stderr.
std::optional<Manifest> load_or_report(const std::string& root);

// Scans the manifest's trees under `root` and builds the trace report.
TraceReport trace_repository(const std::string& root, const Manifest& manifest);

}  // namespace zandrel::cli
