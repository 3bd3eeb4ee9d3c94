// Test results as the build's test runners write them (the JUnit XML family):
// each test case, where its code is, how it ended, and the requirements it
// names in its properties. Reading them needs only text; binding them to tags
// happens in the trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/result.h"

namespace zandrel {

// How one test case ended.
enum class TestOutcome : uint8_t {
  Passed,   // ran and passed
  Failed,   // a <failure>
  Errored,  // an <error>
  Skipped,  // a <skipped>, or a runner's own skipped/suppressed result
  NotRun,   // listed but not run (GoogleTest's status="notrun", a disabled test)
};

// One test case of a result file.
struct TestCaseResult {
  std::string name;        // the test case's name attribute
  std::string class_name;  // its classname attribute; empty when absent
  std::string file;        // its file attribute as written; empty when absent
  uint64_t line = 0;       // 1-based line of the test's start; 0 when unknown
  TestOutcome outcome = TestOutcome::Passed;
  std::string message;  // the failure, error or skip message; may be empty
  // The ids of a property named "requirements", split at commas and white
  // space, in the order written; empty when there is none.
  std::vector<std::string> requirements;
  std::string stage;         // a property named "stage"; empty when absent
  uint32_t result_file = 0;  // index into TestResults::files
  friend bool operator==(const TestCaseResult&, const TestCaseResult&) = default;
};

// The test cases of one or more result files, in the order read.
struct TestResults {
  std::vector<std::string> files;  // the result files read, as given
  std::vector<TestCaseResult> cases;
  friend bool operator==(const TestResults&, const TestResults&) = default;
};

// Why a result file cannot be read: one complete message naming the file
// and, for a document the parser rejects, the parser's line and column.
struct TestResultsError {
  std::string message;
};

// Reads one result file's text; `path` names it in messages and becomes
// TestResults::files[0]. Fails with the message of a document that is not
// a result file.
ZANDREL_EXPORT Result<TestResults, TestResultsError> parse_test_results(std::string_view xml,
                                                                        std::string_view path);

// Reads and parses each of `files`, merged in order (result_file indexes
// into them). Fails with the message of the first that cannot be read.
ZANDREL_EXPORT Result<TestResults, TestResultsError> read_test_results(
    const std::vector<std::filesystem::path>& files);

// The result files `specs` name (files, directories, glob patterns),
// relative to `base` unless absolute; sorted, each once. Fails when a spec
// names nothing.
ZANDREL_EXPORT Result<std::vector<std::filesystem::path>, TestResultsError> find_test_result_files(
    const std::filesystem::path& base, const std::vector<std::string>& specs);

}  // namespace zandrel
