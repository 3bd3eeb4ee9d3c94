// The test cases of result files merged by identity over every file, and the
// repository path of each, for binding them to a report. Internal to the
// trace module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/text_store.h"
#include "trace/test_paths.h"
#include "zandrel/test_results.h"
#include "zandrel/trace.h"

namespace zandrel {

// True for an outcome that fails a stage: Failed or Errored.
bool is_bad(TestOutcome outcome);

// The results of one test (its file or path, class name and name) over every
// result file, in the order read: failed or errored anywhere wins over
// passed, passed over skipped, skipped over not run; a failure after or
// before a pass in another file makes it flaky. Its strings are views of
// the results and paths it is given, and become a BoundTest only when a
// stage lists the test.
class MergedTests {
 public:
  // `shown_files` names the result files as the report names them. The
  // cases' texts, and the paths given to add, must outlive this and the
  // BoundTests made from it.
  MergedTests(const std::vector<std::string>& shown_files,
              const std::vector<TestCaseResult>& cases);

  // The index of the merged test that the case at `index` in the cases
  // belongs to, made on first sight; `path` is the repository path of its
  // file, or nothing. Cannot fail.
  uint32_t add(uint32_t index, std::optional<std::string_view> path);

  // Asks the processor to fetch the slot of the case at `index` with
  // `path`, ahead of its add; the hash it makes is kept for an add of the
  // same case and path. Cannot fail.
  void prefetch(uint32_t index, std::optional<std::string_view> path);

  // The merged outcome of the test at `index` (from add).
  TestOutcome outcome(uint32_t index) const { return tests_[index].outcome; }

  // The test at `index` (from add) as a stage lists it: views of the texts
  // of the case and path that made it. Cannot fail.
  BoundTest bound(uint32_t index) const;

  // The number of merged tests: every index add gave is below it.
  size_t size() const { return tests_.size(); }

  // Whether a stage lists the test at `a` before the one at `b`: by path,
  // line, class name, name and result file.
  bool listed_before(uint32_t a, uint32_t b) const;

 private:
  // No index: a merged test that has not passed in another file.
  static constexpr uint32_t NO_FILE = UINT32_MAX;

  // Kept small: a large reading merges a hundred thousand.
  struct Merged {
    uint32_t first;        // the case that made it: its name, class name and line
    uint32_t result_file;  // the file whose result decided the outcome
    uint32_t passed_file;  // a file it passed in after failing in another, or NO_FILE
    TestOutcome outcome;
    bool has_path;          // whether the repository path of its file is known
    std::string_view path;  // that path; empty when unknown
  };
  // A slot of the index: the high bits of a test's hash and its index in
  // tests_, or EMPTY.
  struct Slot {
    uint32_t tag = 0;
    uint32_t test = EMPTY;
  };
  static constexpr uint32_t EMPTY = UINT32_MAX;

  // The hash of the case at `index` with `path`, made by prefetch when it
  // was given the case, or now.
  size_t hash_of_case(uint32_t index, std::optional<std::string_view> path) const;
  // The same, always made now.
  size_t fresh_hash_of_case(uint32_t index, std::optional<std::string_view> path) const;

  // True when `merged` passed in a file with a non-empty name.
  bool has_passed_file(const Merged& merged) const;
  // The path of `merged`, else its file as written: with the class name
  // and the name, what tells tests apart.
  std::string_view where(const Merged& merged) const;
  // The three strings that tell tests apart, of the test at `index`.
  std::tuple<std::string_view, std::string_view, std::string_view> key_of(uint32_t index) const;

  const std::vector<std::string>& shown_files_;
  const std::vector<TestCaseResult>& cases_;
  // Open addressing with linear probing, at most half full: a slot per
  // test rather than a node (bench/test_results_bench.cc binds 100,000).
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::vector<Merged> tests_;
  // A hash prefetch made, and what it was made of.
  struct Ahead {
    size_t case_index = SIZE_MAX;  // SIZE_MAX where none was made
    std::optional<std::string_view> path;
    size_t hash = 0;
  };
  // The hashes prefetch made, at their case index modulo their number.
  static constexpr size_t AHEAD_SLOTS = 32;
  std::array<Ahead, AHEAD_SLOTS> ahead_{};
};

// The repository path of each test case, asked of a TestPathResolver once
// for each file a result names (or, without one, each class name), and
// whether it is one of the files that hold tags.
class ResolvedPaths {
 public:
  struct Resolved {
    std::optional<std::string_view> path;  // as TestPathResolver::resolve gives it, kept
    size_t tagged = SIZE_MAX;              // the path's index in the tagged files, or SIZE_MAX
  };

  // `tagged_files` is sorted; the paths are kept in `store`. All four
  // outlive this.
  ResolvedPaths(const TestPathResolver& resolver, const std::vector<std::string>& tagged_files,
                const TestResults& results, TextStore& store)
      : resolver_(resolver), tagged_files_(tagged_files), results_(results), store_(store) {}

  // Where `test` (one of the results' cases) stands; the reference stays
  // valid as long as this. Cannot fail.
  const Resolved& of(const TestCaseResult& test);

 private:
  struct Key {
    std::string_view text;  // the file named, or the class name
    uint32_t result_file;   // the case's result file; UINT32_MAX with a class name
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  const TestPathResolver& resolver_;
  const std::vector<std::string>& tagged_files_;
  const TestResults& results_;
  TextStore& store_;
  std::unordered_map<Key, Resolved, KeyHash> memo_;
  std::pair<Key, const Resolved*> last_{Key{{}, 0}, nullptr};  // the last answer given
};

}  // namespace zandrel
