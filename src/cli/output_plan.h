// The --output options of `zandrel check`, read and checked before anything
// is scanned: which further renderings of the report go to which files.
#pragma once

#include <string>
#include <vector>

#include "zandrel/output/formats.h"
#include "zandrel/result.h"

namespace zandrel::cli {

// One --output: a further rendering of the report and the file it goes to.
struct OutputFile {
  const ReportFormat* format;
  std::string path;  // as given
};

// A command line that cannot be carried out; one complete message.
struct UsageError {
  std::string message;
};

// A file the command reads, which no --output may replace.
struct InputFile {
  std::string path;  // as the command names it
  std::string what;  // "the manifest", "the baseline"
};

// Reads the --output options ("FORMAT=PATH" each) and makes sure that each
// names a known format and a file that can be written (not "-": standard
// output carries the --format report alone), that no two write the
// same file, and that none would replace one of `inputs` (directly, or
// through a symbolic or hard link to it). Returns the outputs in the order
// given, or the UsageError of the first request that breaks a rule; writes
// nothing.
Result<std::vector<OutputFile>, UsageError> plan_outputs(const std::vector<std::string>& requests,
                                                         const std::vector<InputFile>& inputs);

// Checks the file --baseline-update names before anything is scanned: a
// file that can be written, which is neither one of `inputs` (the baseline
// is not among them: replacing it is what the option is for) nor the file of
// an --output of `outputs`. Returns the path as given, or the UsageError of the
// first rule it breaks; writes nothing.
Result<std::string, UsageError> plan_baseline_update(const std::string& path,
                                                     const std::vector<InputFile>& inputs,
                                                     const std::vector<OutputFile>& outputs);

}  // namespace zandrel::cli
