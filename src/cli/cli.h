// The zandrel command: the options of each subcommand, the function that
// runs it, and the steps every subcommand shares (loading the manifest,
// tracing, writing output). The command line itself is read in main.cc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "manifest/manifest.h"
#include "scan/scan.h"
#include "trace/trace.h"

namespace zandrel::cli {

// Exit statuses of the command.
inline constexpr int EXIT_CLEAN = 0;     // nothing to report
inline constexpr int EXIT_FINDINGS = 1;  // the report has findings
inline constexpr int EXIT_USAGE = 2;     // manifest error, usage error, unreadable input

struct CheckOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
  std::string format = "text";
};

struct LintOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
  std::string format = "text";
};

struct ReviewOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
};

struct DiffOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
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

// Loads the manifest of `root`, under `strict` failing on its first warning.
// On failure prints the manifest error alone on stderr and returns nothing;
// otherwise prints each warning there as "warning: {message}".
std::optional<Manifest> load_or_report(const std::string& root, bool strict);

// A loaded manifest and what the scan of its repository needs beyond it.
struct Repository {
  Manifest manifest;
  ScanOptions scan;
};

// load_or_report, then the scan's options; with `[scan] git_tracked_only`,
// the files git tracks in `root`. Prints as load_or_report does; a root that
// is not in a git work tree, or whose files git cannot list, is a manifest
// error.
std::optional<Repository> load_repository_or_report(const std::string& root, bool strict);

// Scans the manifest's trees under `root` and builds the trace report.
TraceReport trace_repository(const std::string& root, const Repository& repository);

}  // namespace zandrel::cli
