// Test results as the build's test runners write them (the JUnit XML family):
// each test case, where its code is, how it ended, and the requirements it
// names in its properties. Reading them needs only text; binding them to tags
// happens in the trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// "passed", "failed", "errored", "skipped" or "not_run": the outcome as the
// reports name it. Cannot fail.
ZANDREL_EXPORT std::string_view outcome_name(TestOutcome outcome);

// One test case of a result file. Its texts are views: of the storage of
// the TestResults that a reading returned (kept alive by it and by every
// copy of it), or, for records made by hand, of text their maker keeps.
struct TestCaseResult {
  std::string_view name;        // the test case's name attribute
  std::string_view class_name;  // its classname attribute; empty when absent
  std::string_view file;        // its file attribute as written; empty when absent
  uint64_t line = 0;            // 1-based line of the test's start; 0 when unknown
  std::string_view message;     // the failure, error or skip message; may be empty
  // The ids of its properties named "requirements", split at commas and
  // white space, in the order written, joined by single spaces (no id holds
  // one); empty when there is none. requirement_ids() splits them (and
  // passes over the empty ids extra spaces would make).
  std::string_view requirements;
  std::string_view stage;  // a property named "stage"; empty when absent
  TestOutcome outcome = TestOutcome::Passed;
  uint32_t result_file = 0;  // index into TestResults::files
  friend bool operator==(const TestCaseResult&, const TestCaseResult&) = default;
};

// The ids of `test.requirements`, in order, without empty ones. Cannot fail.
ZANDREL_EXPORT std::vector<std::string_view> requirement_ids(const TestCaseResult& test);

// The same ids one at a time, with no list made: next() gives each in
// order, then nothing. The ids are views of the text given, which must
// outlive them. Cannot fail.
class RequirementIdCursor {
 public:
  explicit RequirementIdCursor(std::string_view requirements) : rest_(requirements) {}

  std::optional<std::string_view> next() {
    while (!rest_.empty()) {
      const std::string_view id = rest_.substr(0, rest_.find(' '));
      rest_.remove_prefix(id.size() == rest_.size() ? id.size() : id.size() + 1);
      if (!id.empty()) return id;  // a record made by hand may hold extra spaces
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;  // what is not yet given
};

// The test cases of one or more result files, in the order read.
struct TestResults {
  std::vector<std::string> files;  // the result files read, as given
  std::vector<TestCaseResult> cases;
  // What the cases' texts are views of, for results a reading returned;
  // copies share it. Equal results may hold different storage. Cases moved
  // here from another reading need that reading's storage kept as well.
  std::shared_ptr<const void> storage = nullptr;
  friend bool operator==(const TestResults& a, const TestResults& b) {
    return a.files == b.files && a.cases == b.cases;
  }
};

// Why a result file cannot be read: one complete message naming the file
// and, for a document the parser rejects, the parser's line and column.
struct TestResultsError {
  std::string message;
};

// Reads one result file's text: Ant and Jenkins JUnit reports (suites nested
// or not), GoogleTest's --gtest_output=xml, pytest's --junitxml (xunit1 and
// xunit2) and CTest's --output-junit. `path` names the file in messages and
// is the result's files[0]; every case has result_file 0. Fails with
// "test results: {path}:{line}:{column}: {what}" (1-based line, 1-based byte
// column) when the text is not well-formed XML (invalid UTF-8 included),
// holds a document type declaration with an internal subset or an entity
// that is not defined, or nests elements deeper than 256; and with
// "test results: {path}: not a JUnit XML report (root element <{name}>)"
// when the document is well-formed but its root is neither <testsuites> nor
// <testsuite>. Nothing outside the text is read: no DTD, no external entity.
ZANDREL_EXPORT Result<TestResults, TestResultsError> parse_test_results(std::string_view xml,
                                                                        std::string_view path);

// Reads each of `files` in order (a regular file of at most MAX_INPUT_BYTES)
// and joins their cases; a case's result_file is the index of its file in
// `files`, and TestResults::files holds them as given. Fails with the first
// file that cannot be read ("test results: {path}: {the system's text}") or
// parsed (as parse_test_results).
ZANDREL_EXPORT Result<TestResults, TestResultsError> read_test_results(
    const std::vector<std::filesystem::path>& files);

// The result files that `locations` name, sorted by their bytes and without
// duplicates. Each location is relative to `base` unless absolute, and is taken
// as the file or directory it names when that exists (a directory gives
// every ".xml" file below it, at any depth), otherwise as a glob pattern
// ("?", "*", "**" as a whole component, "[...]") matched against the regular
// files below the pattern's literal leading directories. Fails with
// "test results: no file matches '{location}'" when a location names nothing that
// exists, a directory holds no ".xml" file or a pattern matches no file, and
// with "test results: malformed pattern '{location}'" for a pattern the glob
// language refuses.
ZANDREL_EXPORT Result<std::vector<std::filesystem::path>, TestResultsError> find_test_result_files(
    const std::filesystem::path& base, const std::vector<std::string>& locations);

}  // namespace zandrel
