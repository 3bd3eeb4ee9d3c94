#include "trace/merged_tests.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace zandrel {
namespace {

// Which result of one test wins over the others: a failure or error over a
// pass, a pass over a skip, a skip over a test that did not run.
int rank(TestOutcome outcome) {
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

}  // namespace

bool is_bad(TestOutcome outcome) {
  return outcome == TestOutcome::Failed || outcome == TestOutcome::Errored;
}

size_t MergedTests::KeyHash::operator()(const Key& key) const {
  const std::hash<std::string_view> hash;
  size_t h = hash(key.where);
  h = h * 31 + hash(key.class_name);
  return h * 31 + hash(key.name);
}

bool MergedTests::has_passed_file(const Merged& merged) const {
  return merged.passed_file != NO_FILE && !shown_files_.at(merged.passed_file).empty();
}

uint32_t MergedTests::add(const TestCaseResult& test, const std::optional<std::string>& path) {
  const std::string_view where = path ? std::string_view(*path) : std::string_view(test.file);
  const auto [it, fresh] = index_.try_emplace(Key{where, test.class_name, test.name},
                                              static_cast<uint32_t>(tests_.size()));
  if (fresh) {
    tests_.push_back(Merged{.first = &test,
                            .path = path ? std::string_view(*path) : std::string_view(),
                            .line = path ? test.line : 0,
                            .outcome = test.outcome,
                            .result_file = test.result_file,
                            .passed_file = NO_FILE});
    return it->second;
  }
  Merged& merged = tests_[it->second];
  if (rank(test.outcome) > rank(merged.outcome)) {
    if (merged.outcome == TestOutcome::Passed) merged.passed_file = merged.result_file;
    merged.outcome = test.outcome;
    merged.result_file = test.result_file;
  } else if (test.outcome == TestOutcome::Passed && is_bad(merged.outcome) &&
             !has_passed_file(merged)) {
    merged.passed_file = test.result_file;
  }
  return it->second;
}

BoundTest MergedTests::bound(uint32_t index) const {
  const Merged& merged = tests_[index];
  const bool flaky = has_passed_file(merged);
  return BoundTest{.name = merged.first->name,
                   .class_name = merged.first->class_name,
                   .path = std::string(merged.path),
                   .line = merged.line,
                   .outcome = merged.outcome,
                   .flaky = flaky,
                   .result_file = merged.result_file,
                   .passed_file = flaky ? merged.passed_file : 0};
}

bool MergedTests::listed_before(uint32_t a, uint32_t b) const {
  const Merged& x = tests_[a];
  const Merged& y = tests_[b];
  const auto fields = [this](const Merged& m) {
    return std::tuple(m.path, m.line, std::string_view(m.first->class_name),
                      std::string_view(m.first->name),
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
  const auto [it, fresh] = memo_.try_emplace(key);
  last_ = {key, &it->second};
  if (!fresh) return it->second;
  Resolved& resolved = it->second;
  resolved.path = resolver_.resolve(test, results_.files.at(test.result_file));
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
