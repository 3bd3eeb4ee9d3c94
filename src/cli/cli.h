// Shared pieces of the zandrel command: the subcommand table and the steps
// every subcommand takes (loading the manifest, tracing, writing output).
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"
#include "trace/trace.h"

namespace zandrel::cli {

// Exit statuses of the command.
inline constexpr int EXIT_CLEAN = 0;     // nothing to report
inline constexpr int EXIT_FINDINGS = 1;  // the report has findings
inline constexpr int EXIT_USAGE = 2;     // manifest error, usage error, unreadable input

// One subcommand: `setup` adds its options to `app` and returns the function
// that runs it once the command line has been parsed.
struct Command {
  const char* name;
  const char* description;
  std::function<int()> (*setup)(CLI::App& app);
};

std::function<int()> setup_check(CLI::App& app);
std::function<int()> setup_lint(CLI::App& app);
std::function<int()> setup_review(CLI::App& app);
std::function<int()> setup_diff(CLI::App& app);

// Adds the `--root DIR` option every subcommand takes.
void add_root_option(CLI::App& app, std::string& root);

// Writes `text` to standard output as it stands.
void write_stdout(std::string_view text);

// Writes `message` and a line feed to standard error; returns EXIT_USAGE.
int fail(std::string_view message);

// Loads the manifest of `root` and prints each of its warnings on stderr as
// "warning: MESSAGE"; on failure prints its message there instead.
std::optional<Manifest> load_or_report(const std::string& root);

// Scans the manifest's trees under `root` and builds the trace report; when
// the manifest is too large to trace, prints why on stderr instead.
std::optional<TraceReport> trace_repository(const std::string& root, const Manifest& manifest);

}  // namespace zandrel::cli
