/*
 * Produces a traced repository in two steps: load_repository reads the manifest and derives the
 * stage set and scan options from it, then trace_loaded_repository checks these, scans the tree
 * and builds the report. LoadedRepository carries everything from the first step to the second,
 * and trace_repository runs both in that order, stopping at the first error.
 */
#include "zandrel/repository.h"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "scan/parallel_scan.h"

namespace zandrel {

Result<LoadedRepository, TraceError> load_repository(const std::filesystem::path& root,
                                                     const TraceOptions& options) {
  Result<Manifest, ManifestError> loaded = load(root, options.load);
  // With no manifest to take warnings from, this error carries none; the errors of
  // trace_loaded_repository pass manifest.warnings along.
  if (!loaded.ok()) return TraceError{loaded.error().message, {}};
  LoadedRepository repository{std::move(loaded).value(), {}, {}};
  repository.stages = stage_set(repository.manifest.custom_stages);
  repository.scan = scan_options(repository.manifest);
  // Without a callback the list is not filled here and no error is raised yet:
  // trace_loaded_repository refuses such a manifest when the list is still absent.
  if (repository.manifest.git_tracked_only && options.tracked_files) {
    Result<std::vector<std::string>, TraceError> tracked = options.tracked_files(root);
    if (!tracked.ok()) return tracked.error();
    repository.scan.tracked_files = std::move(tracked).value();
  }
  return repository;
}

Result<ScannedReport, TraceError> trace_loaded_repository(const std::filesystem::path& root,
                                                          const LoadedRepository& loaded,
                                                          unsigned jobs) {
  const Manifest& manifest = loaded.manifest;
  if (manifest.git_tracked_only && !loaded.scan.tracked_files) {
    return TraceError{
        "manifest_error: scan.git_tracked_only is true, but no list of tracked files was given",
        manifest.warnings};
  }
  if (const std::optional<TraceLimitError> error = check_trace_limits(manifest)) {
    return TraceError{error->message, manifest.warnings};
  }
#if defined(__GLIBC__)
  // Reading a large manifest leaves tens of megabytes free in the main
  // malloc arena that the reading threads cannot use from theirs: give those
  // pages back before the scan, so that they do not add to its peak.
  malloc_trim(0);
#endif
  ScanResult scan = scan_tree_parallel(root, manifest.roots, manifest.exclude, loaded.stages,
                                       loaded.scan, jobs == 0 ? available_cores() : jobs);
  // Taken out first, because build_trace receives `scan` by move and its members cannot be relied
  // on afterwards.
  std::vector<std::string> links = std::move(scan.unfollowed_links);
  return ScannedReport{build_trace(manifest, std::move(scan)), std::move(links)};
}

// [impl->ZR-LIBRARY-001]
Result<TracedRepository, TraceError> trace_repository(const std::filesystem::path& root,
                                                      const TraceOptions& options) {
  Result<LoadedRepository, TraceError> loaded = load_repository(root, options);
  if (!loaded.ok()) return loaded.error();
  Result<ScannedReport, TraceError> scanned =
      trace_loaded_repository(root, loaded.value(), options.jobs);
  if (!scanned.ok()) return scanned.error();
  ScannedReport& report = scanned.value();
  return TracedRepository{std::move(loaded).value(), std::move(report.report),
                          std::move(report.unfollowed_links)};
}

unsigned available_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // Counts the cores this thread may run on, not those installed: pinned to 2 of 16, it gives 2. A
  // failed call falls back to one.
  if (::sched_getaffinity(0, sizeof(cores), &cores) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&cores), 1));
}

}  // namespace zandrel
