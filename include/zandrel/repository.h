// The whole check of a repository, as `zandrel check` runs it: loads the
// manifest, forms the stage set and the scan's options, scans the trees
// (on one thread or several), applies the trace limits and builds the
// report. The library starts no process: when the manifest scans only the
// files git tracks, the caller lists them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/manifest.h"
#include "zandrel/result.h"
#include "zandrel/scan.h"
#include "zandrel/tag.h"
#include "zandrel/trace.h"

namespace zandrel {

// Why a repository cannot be checked: one complete message (a manifest
// error, "manifest_error: ..."), and the manifest's warnings when the
// manifest was loaded before the failure, which a caller shows first.
struct TraceError {
  std::string message;
  std::vector<std::string> warnings;
};

// Lists the files git tracks in the repository root it is given, as
// `git ls-files` names them, or fails with the manifest error saying why
// they cannot be had.
using TrackedFilesLister =
    std::function<Result<std::vector<std::string>, TraceError>(const std::filesystem::path& root)>;

struct TraceOptions {
  LoadOptions load;   // how the manifest is read (strict: warnings are errors)
  unsigned jobs = 1;  // threads reading files; 0: one per core available
  // Called once, after the manifest is loaded, when it sets
  // `[scan] git_tracked_only`. A caller that only reads the manifest may
  // leave it empty; tracing such a manifest then fails.
  TrackedFilesLister tracked_files;
};

// A loaded manifest and what the scan of its repository takes beyond it.
struct LoadedRepository {
  Manifest manifest;  // with its warnings
  StageSet stages;    // the stages a tag may name: the built-in ones and the manifest's own
  ScanOptions scan;   // the manifest's scan settings and, when it asks, the tracked files
};

// A trace report and what the scan behind it passed over, which no report
// shows.
struct ScannedReport {
  TraceReport report;
  std::vector<std::string> unfollowed_links;  // ScanResult::unfollowed_links
};

// A checked repository.
struct TracedRepository {
  LoadedRepository repository;  // the manifest's warnings are in repository.manifest.warnings
  TraceReport report;
  std::vector<std::string> unfollowed_links;  // ScanResult::unfollowed_links
};

// Loads the manifest of `root` as `options.load` says, forms its stage set
// and scan options and, when the manifest sets git_tracked_only, asks
// `options.tracked_files` for the files. Fails with the manifest error of
// the load (no warnings) or of the listing (no warnings).
ZANDREL_EXPORT Result<LoadedRepository, TraceError> load_repository(
    const std::filesystem::path& root, const TraceOptions& options);

// Scans the trees of `loaded` under `root` with `jobs` threads (0: one per
// core available) and builds its report, returned with the links the scan
// did not follow. Fails, before scanning, with the
// manifest's warnings and the error of check_trace_limits when the manifest
// is too large to trace, or when it sets git_tracked_only and `loaded` holds
// no list of files.
ZANDREL_EXPORT Result<ScannedReport, TraceError> trace_loaded_repository(
    const std::filesystem::path& root, const LoadedRepository& loaded, unsigned jobs);

// load_repository, then trace_loaded_repository with `options.jobs`; fails
// as they do.
ZANDREL_EXPORT Result<TracedRepository, TraceError> trace_repository(
    const std::filesystem::path& root, const TraceOptions& options);

// The cores this process may run on; at least 1.
ZANDREL_EXPORT unsigned available_cores();

}  // namespace zandrel
