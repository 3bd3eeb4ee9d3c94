// Test results as evidence: binds the test cases of the build's result
// files to the tags of the tested stages and gives each such stage a verdict
// (passed, failed, not run, no result), with the findings of the stages
// that fall short.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zandrel/export.h"
#include "zandrel/file_rules.h"
#include "zandrel/manifest.h"
#include "zandrel/test_results.h"
#include "zandrel/trace.h"

namespace zandrel {

// The text of a repository file by its repository-relative path, or nothing
// when it cannot be read.
using SourceReader = std::function<std::optional<std::string>(std::string_view path)>;

struct VerifyOptions {
  std::filesystem::path root;  // the repository root, as the scan was given it
  FileRules files;             // the comment rule of each file (scan_options)
  // Reads the files whose lines between a tag and a test must be looked
  // at; when empty, files are read below `root`.
  SourceReader read_source;
};

// Binds `results` to `report` (built from `manifest`) and returns the report
// with a verdict on every stage of `manifest.tested_stages` that has tags or
// bound tests, `verification` set, and the findings the verdicts raise.
//
// A tag of a tested stage binds to test cases of its own file: to the test
// whose start line follows it with only blank lines, comments, decorators
// and attributes in between (read from the file, which is read only then);
// otherwise to the test that starts nearest before it (on its line or
// above). Tests that start on the same line bind together. A test case
// whose "requirements" property names ids binds to those requirements at the
// stage its "stage" property names ("unit" by default; a stage that is not
// tested binds nothing); an id the manifest does not declare is an
// "undeclared_id" finding located at the result file. How result files name
// test files: TestPathResolver (trace/test_paths.h), matched against the
// files holding tags of tested stages.
//
// Results of one test (its file or class name, class name and name) merge
// over every result file: failed or errored anywhere is failed (flaky when
// it passed elsewhere), else passed anywhere is passed. A stage is complete
// only when its verdict is Passed. A required stage whose verdict is not
// Passed raises "test_failed" (each failed test), "test_not_run" (each
// bound test) or "test_result_missing" (at its first tag) with the
// requirement's priority, in place of any "missing_stage" finding. Stages
// whose only evidence is sign-offs get no verdict. Cannot fail.
ZANDREL_EXPORT TraceReport verify_trace(TraceReport report, const Manifest& manifest,
                                        const TestResults& results, const VerifyOptions& options);

}  // namespace zandrel
