/*
 * Merges the cases of several result files into one record per test and finds the repository path
 * of each case. ResolvedPaths answers for a case's path from a memo, asking the resolver once per
 * key. MergedTests takes a case with such a path, looks its identity up in a hash table and either
 * makes a record or folds the outcome into the one there. A prefetch may come some cases ahead of
 * the add and leaves its hash behind for it. The indices add returns are what outcome, bound and
 * listed_before take.
 */
#include "trace/merged_tests.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "zandrel/check.h"

namespace zandrel {
namespace {

// Which result of one test wins over the others: a failure or error over a
// pass, a pass over a skip, a skip over a test that did not run.
int rank(TestOutcome outcome) {
  // Failed and Errored rank alike, and add replaces a result only by a higher rank, so the first
  // of them read keeps its outcome and result file.
  switch (outcome) {
    case TestOutcome::Failed:
    case TestOutcome::Errored:
      return 3;
    case TestOutcome::Passed:
      return 2;
    case TestOutcome::Skipped:
      return 1;
    case TestOutcome::NotRun:
      break;
  }
  return 0;
}

// The hash of a test's identity.
size_t hash_of(std::string_view where, std::string_view class_name, std::string_view name) {
  const std::hash<std::string_view> hash;
  size_t h = hash(where);
  h = h * 31 + hash(class_name);
  return h * 31 + hash(name);
}

// The slot is chosen by the low bits of the hash and the tag holds the high ones, so most
// different tests in a probe run are told apart without comparing strings.
uint32_t tag_of(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

}  // namespace

bool is_bad(TestOutcome outcome) {
  return outcome == TestOutcome::Failed || outcome == TestOutcome::Errored;
}

MergedTests::MergedTests(const std::vector<std::string>& shown_files,
                         const std::vector<TestCaseResult>& cases)
    : shown_files_(shown_files), cases_(cases) {
  // UINT32_MAX marks an empty slot, so no index may reach it.
  ZANDREL_CHECK(cases.size() < UINT32_MAX, "more test cases than can be indexed");
  // The table never grows later, so it is sized for the case that no two cases merge: 8 cases get
  // 16 slots, 9 get 32.
  size_t capacity = 16;
  while (capacity < 2 * cases.size()) capacity *= 2;
  slots_.resize(capacity);
  mask_ = capacity - 1;
  tests_.reserve(cases.size());
}

std::string_view MergedTests::where(const Merged& merged) const {
  return merged.has_path ? merged.path : cases_[merged.first].file;
}

std::tuple<std::string_view, std::string_view, std::string_view> MergedTests::key_of(
    uint32_t index) const {
  const Merged& m = tests_[index];
  return {where(m), cases_[m.first].class_name, cases_[m.first].name};
}

bool MergedTests::has_passed_file(const Merged& merged) const {
  // NO_FILE has to be ruled out first, as it is no index and at() would throw on it.
  return merged.passed_file != NO_FILE && !shown_files_.at(merged.passed_file).empty();
}

size_t MergedTests::hash_of_case(uint32_t index, std::optional<std::string_view> path) const {
  // Cases 3 and 35 share entry 3, so a prefetch 32 or more cases ahead overwrites hashes not yet
  // used. That costs only a second hashing, because the case index and path are checked before the
  // kept hash is used.
  const Ahead& ahead = ahead_[index % AHEAD_SLOTS];
  // The same text, not only equal text: the same view, or both absent.
  const bool same_path =
      ahead.path.has_value() == path.has_value() &&
      (!path || (ahead.path->data() == path->data() && ahead.path->size() == path->size()));
  if (ahead.case_index == index && same_path) return ahead.hash;
  return fresh_hash_of_case(index, path);
}

size_t MergedTests::fresh_hash_of_case(uint32_t index, std::optional<std::string_view> path) const {
  const TestCaseResult& test = cases_[index];
  return hash_of(path ? *path : test.file, test.class_name, test.name);
}

void MergedTests::prefetch(uint32_t index, std::optional<std::string_view> path) {
  const size_t hash = fresh_hash_of_case(index, path);
  ahead_[index % AHEAD_SLOTS] = Ahead{.case_index = index, .path = path, .hash = hash};
  __builtin_prefetch(&slots_[hash & mask_]);
}

uint32_t MergedTests::add(uint32_t case_index, std::optional<std::string_view> path) {
  const TestCaseResult& test = cases_[case_index];
  const std::string_view where = path ? *path : test.file;
  const size_t hash = hash_of_case(case_index, path);
  const uint32_t tag = tag_of(hash);
  size_t i = hash & mask_;
  // The probe ends at the test itself or at a free slot; the table being at most half full
  // guarantees that there is one.
  for (; slots_[i].test != EMPTY; i = (i + 1) & mask_) {
    if (slots_[i].tag == tag &&
        key_of(slots_[i].test) == std::tuple(where, test.class_name, test.name)) {
      break;
    }
  }
  if (slots_[i].test == EMPTY) {
    const auto index = static_cast<uint32_t>(tests_.size());
    tests_.push_back(Merged{.first = case_index,
                            .result_file = test.result_file,
                            .passed_file = NO_FILE,
                            .outcome = test.outcome,
                            .has_path = path.has_value(),
                            .path = path.value_or(std::string_view())});
    ZANDREL_CHECK(2 * tests_.size() <= slots_.size(), "more merged tests than were expected");
    slots_[i] = Slot{tag, index};
    return index;
  }
  const uint32_t index = slots_[i].test;
  Merged& merged = tests_[index];
  if (rank(test.outcome) > rank(merged.outcome)) {
    // The passing file has to be saved before result_file is overwritten below. A pass in file 0
    // and then a failure in file 2 leave passed_file 0 and result_file 2; read in the other order,
    // the branch below gives the same pair.
    if (merged.outcome == TestOutcome::Passed) merged.passed_file = merged.result_file;
    merged.outcome = test.outcome;
    merged.result_file = test.result_file;
  } else if (test.outcome == TestOutcome::Passed && is_bad(merged.outcome) &&
             !has_passed_file(merged)) {
    // A pass from a file with an empty shown name does not count as one, so a later pass may still
    // take its place.
    merged.passed_file = test.result_file;
  }
  return index;
}

BoundTest MergedTests::bound(uint32_t index) const {
  const Merged& merged = tests_[index];
  const bool flaky = has_passed_file(merged);
  const TestCaseResult& first = cases_[merged.first];
  // Both line and passed_file fall back to 0, and 0 is also a valid file index, so passed_file
  // means something only when flaky is true.
  return BoundTest{.name = first.name,
                   .class_name = first.class_name,
                   .path = merged.path,
                   .line = merged.has_path ? first.line : 0,
                   .outcome = merged.outcome,
                   .flaky = flaky,
                   .result_file = merged.result_file,
                   .passed_file = flaky ? merged.passed_file : 0};
}

bool MergedTests::listed_before(uint32_t a, uint32_t b) const {
  const Merged& x = tests_[a];
  const Merged& y = tests_[b];
  const auto fields = [this](const Merged& m) {
    const TestCaseResult& first = cases_[m.first];
    // Tests without a known path have an empty one and so come first. Result files are compared by
    // shown name, not by index, so the order they were read in does not matter here.
    return std::tuple(m.path, m.has_path ? first.line : 0, first.class_name, first.name,
                      std::string_view(shown_files_.at(m.result_file)));
  };
  return fields(x) < fields(y);
}

size_t ResolvedPaths::KeyHash::operator()(const Key& key) const {
  return std::hash<std::string_view>{}(key.text) * 31 + key.result_file;
}

const ResolvedPaths::Resolved& ResolvedPaths::of(const TestCaseResult& test) {
  // The resolver reads the result file only for a case that names a file,
  // and the class name only for one that does not.
  const Key key =
      test.file.empty() ? Key{test.class_name, UINT32_MAX} : Key{test.file, test.result_file};
  // Cases of one file come together.
  if (last_.second != nullptr && last_.first == key) return *last_.second;
  // A fresh entry starts with no path and is filled in below. The map's nodes stay put when it
  // grows, so last_ and the references handed out earlier remain valid.
  const auto [it, fresh] = memo_.try_emplace(key);
  last_ = {key, &it->second};
  if (!fresh) return it->second;
  Resolved& resolved = it->second;
  if (const std::optional<std::string> path =
          resolver_.resolve(test, results_.files.at(test.result_file))) {
    // The resolver's string ends with this block, so the view has to point at the copy in the
    // store.
    resolved.path = store_.keep(*path);
  }
  if (resolved.path) {
    const auto tagged =
        std::lower_bound(tagged_files_.begin(), tagged_files_.end(), *resolved.path);
    if (tagged != tagged_files_.end() && *tagged == *resolved.path) {
      resolved.tagged = static_cast<size_t>(tagged - tagged_files_.begin());
    }
  }
  return resolved;
}

}  // namespace zandrel
