// The tree scan on several threads: one walks the tree and hands the files
// it finds over in batches, in walk order; the others, and the walking thread
// itself whenever it is far enough ahead, read and scan them, and their
// records are put back in walk order, so that the result is the
// single-threaded scan's exactly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "zandrel/scan.h"

namespace zandrel {

// The most threads a parallel scan reads with, the walking one included;
// more are not started.
inline constexpr unsigned MAX_SCAN_JOBS = 64;

// The most files handed to a thread at once: enough that taking work costs
// little next to reading it, few enough that the last batches of a tree
// spread over all the threads.
inline constexpr size_t SCAN_BATCH_FILES = 64;

// scan_tree's contract and result, record for record in the same order,
// with `jobs` threads reading files, the calling one included (at most
// MAX_SCAN_JOBS). With `jobs` of 0 or 1, or when no thread can be started,
// this is scan_tree itself. Holds at most about `jobs` times the largest
// file read, plus the records and a window of files found: about a hundred
// per thread, whose directories it holds open, and never more than a
// quarter of the process's descriptor limit. Never fails as a whole.
ScanResult scan_tree_parallel(const std::filesystem::path& repo_root,
                              const std::vector<std::filesystem::path>& roots,
                              const std::vector<std::string>& exclude, const StageSet& stages,
                              const ScanOptions& options, unsigned jobs);

}  // namespace zandrel
