// The zandrel command: the options of each subcommand, the function that
// runs it, and the steps every subcommand shares (loading the manifest,
// tracing, writing output). The command line itself is read in main.cc.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_write.h"
#include "zandrel/lock.h"
#include "zandrel/repository.h"

namespace zandrel::cli {

// Exit statuses of the command.
inline constexpr int EXIT_CLEAN = 0;     // nothing to report
inline constexpr int EXIT_FINDINGS = 1;  // the report has findings
inline constexpr int EXIT_USAGE = 2;     // manifest error, usage error, unreadable input

struct CheckOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
  unsigned jobs = 0;    // threads reading files; 0: every core available
  std::string format = "text";
  std::string title;                    // the report's heading; default: the root directory's name
  std::string link_template;            // URL of a source location, with {path} and {line}
  std::vector<std::string> outputs;     // "FORMAT=PATH" each, in the order given
  std::string fail_on = "could";        // a name of FAIL_ON_NAMES
  std::optional<std::string> baseline;  // the JSON report of an earlier run
  std::optional<std::string> baseline_update;  // where the baseline without fixed findings goes
  std::string color = "auto";                  // a name of COLOR_MODE_NAMES
  std::vector<std::string> test_results;       // --test-results, in the order given
  std::optional<std::string> today;            // --today: the day waivers are judged on
};

struct LintOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
  std::string format = "text";
  std::string fail_on = "could";  // a name of FAIL_ON_NAMES
};

struct ReviewOptions {
  std::string root = ".";
  bool strict = false;                    // manifest warnings are errors
  unsigned jobs = 0;                      // threads reading files; 0: every core available
  std::vector<std::string> test_results;  // --test-results, in the order given
  std::optional<std::string> today;       // --today: the day waivers are judged on
};

struct DiffOptions {
  std::string root = ".";
  bool strict = false;  // manifest warnings are errors
  unsigned jobs = 0;    // threads reading files; 0: every core available
  std::string diff_file;
  std::string base;
  std::string base_manifest;
  std::string format = "text";
  std::vector<std::string> test_results;  // --test-results, in the order given
  std::optional<std::string> today;       // --today: the day waivers are judged on
};

struct AckOptions {
  std::string root = ".";
  bool strict = false;           // manifest warnings are errors
  unsigned jobs = 0;             // threads reading files; 0: every core available
  std::vector<std::string> ids;  // the requirements to acknowledge, as given
  bool all = false;              // acknowledge every declared requirement
  bool dry_run = false;          // list what would change, write nothing
};

struct InitOptions {
  std::string root = ".";                // where zandrel.toml is created; never searched for
  bool from_tags = false;                // declare the ids that tags under the root already use
  std::vector<std::string> id_prefixes;  // [scan] id_prefixes to write; empty: the default
};

// Each runs its subcommand on parsed options and returns the exit status.
int run_check(const CheckOptions& options);
int run_lint(const LintOptions& options);
int run_review(const ReviewOptions& options);
int run_diff(const DiffOptions& options);
int run_init(const InitOptions& options);
int run_ack(const AckOptions& options);

// The lock file of the repository at `root`: "zandrel.lock" for ".", else
// `root`/zandrel.lock; the name messages give it.
std::filesystem::path lock_path(const std::string& root);

// Reads the lock file of `root` (read_lock). On a damaged lock prints
// "{command}: {message}" on stderr and returns nothing; a missing lock is an
// empty optional inside.
std::optional<std::optional<Lock>> read_lock_or_report(std::string_view command,
                                                       const std::string& root);

// Writes `text` to standard output as it stands. A failed write is kept:
// nothing more goes to standard output, and `stdout_failure` returns it, so
// that the command ends with EXIT_USAGE instead of claiming a result that
// was lost.
void write_stdout(std::string_view text);

// The first failed write to standard output of this run, if any.
std::optional<WriteError> stdout_failure();

// Makes sure descriptors 0, 1 and 2 are open before the command opens any
// file, so that none of its files takes their place. A closed one is opened
// on /dev/null the wrong way round (standard output read-only), so that
// using it still fails as it would have.
void guard_standard_descriptors();

// True when standard output is a terminal.
bool stdout_is_terminal();

// Writes `message`, one line, and a line feed to standard error. The
// message carries repository text as it is: it is written through
// stream_text (common/stream_text.h), so that none of it can break the line
// or be taken for a workflow command.
void warn(std::string_view message);

// As `warn`; returns EXIT_USAGE.
int fail(std::string_view message);

// The root of a command given no --root: "." when the current directory
// holds zandrel.toml, else the relative path ("..", "../..", ...) of the
// nearest parent that does. When none does, up to the file system root,
// prints a message naming the directories searched and returns nothing; when
// the parent's manifest is not to be trusted (check_parent_manifest), prints
// why and returns nothing.
std::optional<std::string> find_root_or_report();

// What a repository is loaded for: its manifest alone, or a scan (which,
// with `[scan] git_tracked_only`, takes the files git tracks).
enum class LoadFor { MANIFEST, SCAN };

// Loads the repository of `root` (zandrel/repository.h), under `strict`
// failing on the manifest's first warning; for a scan, lists the files git
// tracks when the manifest asks, a root that is not in a git work tree, or
// whose files git cannot list, being a manifest error. On failure prints
// the error alone on stderr and returns nothing; otherwise prints each
// warning there as "warning: {message}" (both through `warn`).
std::optional<LoadedRepository> load_or_report(const std::string& root, bool strict,
                                               LoadFor purpose);

// The one warning about the symbolic links a scan did not follow:
// "{n} symbolic links were not followed: {a}, {b}, ..." naming the first
// UNFOLLOWED_LINKS_NAMED, then "…" when there are more; each path counted
// once. Nothing when `links` is empty.
std::optional<std::string> unfollowed_links_warning(const std::vector<std::string>& links);

// How many links unfollowed_links_warning names.
inline constexpr size_t UNFOLLOWED_LINKS_NAMED = 3;

// Scans the trees of `loaded` under `root` with `jobs` threads (0: one per
// core available) and builds the trace report; when the manifest is too
// large to trace, prints why on stderr instead and returns nothing. Prints
// the warning about links the scan did not follow, if any, on stderr.
std::optional<TraceReport> trace_loaded_or_report(const std::string& root,
                                                  const LoadedRepository& loaded, unsigned jobs);

// The whole check of `root`: load_or_report for a scan, then
// trace_loaded_or_report, with what they print (the manifest's warnings
// before any error of the trace or the warning about links).
std::optional<TracedRepository> trace_or_report(const std::string& root, bool strict,
                                                unsigned jobs);

// Keeps `value` until the process ends, without ever destroying it. For the
// large records a command is done with just before it exits: the system
// takes their memory back at once, while freeing a million small blocks one
// by one takes a noticeable part of a large run. Reachable to the end, so
// leak checkers do not count it.
template <typename T>
void keep_until_exit(T&& value) {
  static auto* const kept = new std::vector<std::any>();  // never freed
  kept->emplace_back(std::forward<T>(value));
}

}  // namespace zandrel::cli
