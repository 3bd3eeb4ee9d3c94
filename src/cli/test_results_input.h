// The test results a command binds to its trace: the files --test-results
// names, or else those of the manifest's [tests] results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zandrel/repository.h"
#include "zandrel/trace.h"

namespace zandrel::cli {

// Binds to `report` the test results at `paths` (relative to the working
// directory), or, when none is given, at the manifest's [tests] results
// (relative to `root`); returns `report` unchanged when neither names any.
// When a result file cannot be found or read, prints "{command}: " and the
// reader's message on standard error and returns nothing.
std::optional<TraceReport> bind_test_results_or_report(std::string_view command,
                                                       const std::string& root,
                                                       const std::vector<std::string>& paths,
                                                       const LoadedRepository& loaded,
                                                       TraceReport report);

}  // namespace zandrel::cli
