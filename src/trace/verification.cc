#include "zandrel/verification.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/read_file.h"
#include "trace/lead_in.h"
#include "trace/test_paths.h"

namespace zandrel {

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "passed";
    case Verdict::Failed:
      return "failed";
    case Verdict::NotRun:
      return "not_run";
    case Verdict::NoResult:
      return "no_result";
    case Verdict::None:
      break;
  }
  return "";
}

const std::vector<BoundTest>& TestVerification::tests_of(std::string_view requirement_id,
                                                         std::string_view stage) const {
  static const std::vector<BoundTest> none;
  const auto it = std::lower_bound(
      stages.begin(), stages.end(), std::pair(requirement_id, stage),
      [](const StageTests& entry, const std::pair<std::string_view, std::string_view>& key) {
        if (entry.requirement_id != key.first) return entry.requirement_id < key.first;
        return entry.stage < key.second;
      });
  if (it == stages.end() || it->requirement_id != requirement_id || it->stage != stage) {
    return none;
  }
  return it->tests;
}

namespace {

bool is_bad(TestOutcome outcome) {
  return outcome == TestOutcome::Failed || outcome == TestOutcome::Errored;
}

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

// The results of one test over every result file, in the order read.
class MergedTests {
 public:
  // The merged test `test` belongs to, made on first sight.
  size_t add(const TestCaseResult& test, const std::optional<std::string>& path,
             const std::string& result_file) {
    const std::string& where = path ? *path : test.file;
    auto key = std::make_tuple(where, test.class_name, test.name);
    const auto [it, fresh] = index_.emplace(std::move(key), tests_.size());
    if (fresh) {
      tests_.push_back(BoundTest{.name = test.name,
                                 .class_name = test.class_name,
                                 .path = path.value_or(std::string()),
                                 .line = path ? test.line : 0,
                                 .outcome = test.outcome,
                                 .result_file = result_file,
                                 .flaky = false,
                                 .passed_file = {}});
      return it->second;
    }
    BoundTest& merged = tests_[it->second];
    if (rank(test.outcome) > rank(merged.outcome)) {
      if (merged.outcome == TestOutcome::Passed) merged.passed_file = merged.result_file;
      merged.outcome = test.outcome;
      merged.result_file = result_file;
    } else if (test.outcome == TestOutcome::Passed && is_bad(merged.outcome) &&
               merged.passed_file.empty()) {
      merged.passed_file = result_file;
    }
    merged.flaky = !merged.passed_file.empty();
    return it->second;
  }

  const BoundTest& at(size_t index) const { return tests_[index]; }

 private:
  std::map<std::tuple<std::string, std::string, std::string>, size_t> index_;
  std::vector<BoundTest> tests_;
};

// A tag of a tested stage: where it is and the stage it stands for.
struct TagRef {
  uint64_t line;
  size_t entry;  // position in the report
  std::string_view stage;
};

// The starts of the tests of one file: line to the merged tests there.
using TestStarts = std::map<uint64_t, std::vector<size_t>>;

std::string display_name(const BoundTest& test) {
  return test.class_name.empty() ? test.name : test.class_name + "." + test.name;
}

Finding test_finding(std::string_view code, const std::string& id, std::string_view stage,
                     Priority priority, const BoundTest& test) {
  Finding f;
  f.code = code;
  f.severity = priority;
  f.requirement_id = id;
  f.stage = std::string(stage);
  if (!test.path.empty()) {
    f.path = test.path;
    if (test.line != 0) f.line = test.line;
  } else {
    f.path = test.result_file;
  }
  const std::string name = "Test '" + display_name(test) + "'";
  const std::string from = " (result in " + test.result_file + ")";
  if (test.flaky) {
    f.message = name + " is flaky: it " +
                (test.outcome == TestOutcome::Errored ? "ended with an error" : "failed") + from +
                " and passed (result in " + test.passed_file + ")";
  } else if (test.outcome == TestOutcome::Failed) {
    f.message = name + " failed" + from;
  } else if (test.outcome == TestOutcome::Errored) {
    f.message = name + " ended with an error" + from;
  } else if (test.outcome == TestOutcome::Skipped) {
    f.message = name + " was skipped" + from;
  } else {
    f.message = name + " did not run" + from;
  }
  return f;
}

Finding missing_result_finding(const std::string& id, std::string_view stage, Priority priority,
                               const FileEvidence& tag, size_t result_files) {
  Finding f;
  f.code = CODE_TEST_RESULT_MISSING;
  f.severity = priority;
  f.requirement_id = id;
  f.stage = std::string(stage);
  f.path = tag.path;
  f.line = tag.line;
  f.message =
      "No test result binds to this tag (" + std::to_string(result_files) + " result file(s) read)";
  return f;
}

Finding undeclared_test_id_finding(const std::string& id, const TestCaseResult& test,
                                   const std::string& location) {
  Finding f;
  f.code = CODE_UNDECLARED_ID;
  f.severity = Priority::Must;
  f.requirement_id = id;
  f.path = location;
  const std::string name = test.class_name.empty() ? test.name : test.class_name + "." + test.name;
  f.message = "Test '" + name + "' names an ID not declared in the manifest";
  return f;
}

// The tests each tag binds to, by the rules of verify_trace, added to
// `bound` under the tag's (entry, stage).
void bind_tags(const std::map<std::string, std::vector<TagRef>>& tags_by_file,
               const std::unordered_map<std::string, TestStarts>& starts_by_file,
               const VerifyOptions& options,
               std::map<std::pair<size_t, std::string_view>, std::set<size_t>>& bound) {
  for (const auto& file : tags_by_file) {
    const std::string& path = file.first;
    const std::vector<TagRef>& tags = file.second;
    const auto found = starts_by_file.find(path);
    if (found == starts_by_file.end()) continue;
    const TestStarts& starts = found->second;
    std::optional<std::vector<bool>> lead_in;  // read when first needed
    const auto quiet_between = [&](uint64_t from, uint64_t to) {
      if (to == from + 1) return true;
      if (!lead_in) {
        std::optional<std::string> text = options.read_source(path);
        const std::optional<Lang> lang = options.files.lang_for_name(std::string_view(path).substr(
            path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
        lead_in = text && lang ? lead_in_lines(*text, *lang) : std::vector<bool>();
      }
      for (uint64_t line = from + 1; line < to; ++line) {
        if (line > lead_in->size() || !(*lead_in)[line - 1]) return false;
      }
      return true;
    };
    for (const TagRef& tag : tags) {
      const std::vector<size_t>* tests = nullptr;
      const auto after = starts.upper_bound(tag.line);
      if (after != starts.end() && quiet_between(tag.line, after->first)) {
        tests = &after->second;
      } else if (after != starts.begin()) {
        tests = &std::prev(after)->second;
      }
      if (tests == nullptr) continue;
      bound[{tag.entry, tag.stage}].insert(tests->begin(), tests->end());
    }
  }
}

Verdict verdict_of(const std::set<size_t>& tests, const MergedTests& merged, bool tagged) {
  bool passed = false;
  for (const size_t t : tests) {
    const TestOutcome outcome = merged.at(t).outcome;
    if (is_bad(outcome)) return Verdict::Failed;
    if (outcome == TestOutcome::Passed) passed = true;
  }
  if (passed) return Verdict::Passed;
  if (!tests.empty()) return Verdict::NotRun;
  return tagged ? Verdict::NoResult : Verdict::None;
}

void sort_tests(std::vector<BoundTest>& tests) {
  std::sort(tests.begin(), tests.end(), [](const BoundTest& a, const BoundTest& b) {
    return std::tie(a.path, a.line, a.class_name, a.name, a.result_file) <
           std::tie(b.path, b.line, b.class_name, b.name, b.result_file);
  });
}

}  // namespace

TraceReport verify_trace(TraceReport report, const Manifest& manifest, const TestResults& results,
                         const VerifyOptions& options) {
  VerifyOptions reading = options;
  if (!reading.read_source) {
    reading.read_source = [root = options.root](std::string_view path) {
      Result<std::string, ReadError> text = read_regular_file(root / std::string(path));
      return text.ok() ? std::optional<std::string>(std::move(text).value()) : std::nullopt;
    };
  }
  const std::set<std::string_view> tested(manifest.tested_stages.begin(),
                                          manifest.tested_stages.end());

  // The tags of tested stages, file by file.
  std::map<std::string, std::vector<TagRef>> tags_by_file;
  for (size_t k = 0; k < report.requirements.size(); ++k) {
    for (const auto& [name, stage] : report.requirements[k].stages) {
      if (!tested.contains(name)) continue;
      for (const Evidence& evidence : stage.evidence) {
        if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
          tags_by_file[file->path].push_back(TagRef{file->line, k, name});
        }
      }
    }
  }
  std::vector<std::string> tagged_files;
  for (const auto& [path, tags] : tags_by_file) tagged_files.push_back(path);
  const TestPathResolver resolver(options.root, tagged_files);
  // How the report names each result file: its repository-relative path
  // when it lies below the root, else as given.
  std::vector<std::string> shown_files;
  for (const std::string& file : results.files) {
    shown_files.push_back(resolver.inside_root(file).value_or(file));
  }

  // Every test case merged by identity; the starts of those in tagged files.
  MergedTests merged;
  std::vector<size_t> merged_of_case;
  std::unordered_map<std::string, TestStarts> starts_by_file;
  for (const TestCaseResult& test : results.cases) {
    const std::optional<std::string> path =
        resolver.resolve(test, results.files.at(test.result_file));
    const size_t index = merged.add(test, path, shown_files.at(test.result_file));
    merged_of_case.push_back(index);
    if (path && test.line != 0 && tags_by_file.contains(*path)) {
      std::vector<size_t>& here = starts_by_file[*path][test.line];
      if (std::find(here.begin(), here.end(), index) == here.end()) here.push_back(index);
    }
  }

  std::map<std::pair<size_t, std::string_view>, std::set<size_t>> bound;
  bind_tags(tags_by_file, starts_by_file, reading, bound);

  // Bound by name: the "requirements" property.
  std::vector<Finding> added;
  std::set<std::pair<std::string, std::string>> undeclared_seen;
  for (size_t c = 0; c < results.cases.size(); ++c) {
    const TestCaseResult& test = results.cases[c];
    const std::string stage = test.stage.empty() ? std::string("unit") : test.stage;
    for (const std::string& id : test.requirements) {
      const auto entry = std::lower_bound(
          report.requirements.begin(), report.requirements.end(), id,
          [](const RequirementTrace& e, const std::string& key) { return e.id < key; });
      if (entry == report.requirements.end() || entry->id != id) {
        const std::string& result_file = shown_files.at(test.result_file);
        if (undeclared_seen.emplace(id, result_file).second) {
          added.push_back(undeclared_test_id_finding(id, test, result_file));
        }
        continue;
      }
      const auto name = tested.find(stage);
      if (name == tested.end() || !entry->stages.contains(stage)) continue;
      const size_t k = static_cast<size_t>(entry - report.requirements.begin());
      bound[{k, *name}].insert(merged_of_case[c]);
    }
  }

  std::unordered_map<std::string_view, Priority> priority_of;
  for (const Requirement& requirement : manifest.requirements) {
    priority_of.emplace(requirement.id, requirement.priority);
  }
  TestVerification verification{.result_files = shown_files, .stages = {}};
  std::set<std::pair<std::string_view, std::string_view>> verdict_given;
  for (size_t k = 0; k < report.requirements.size(); ++k) {
    RequirementTrace& entry = report.requirements[k];
    const auto priority = priority_of.find(entry.id);
    for (auto& [name, stage] : entry.stages) {
      if (!tested.contains(name)) continue;
      const FileEvidence* first_tag = nullptr;
      for (const Evidence& evidence : stage.evidence) {
        if ((first_tag = std::get_if<FileEvidence>(&evidence)) != nullptr) break;
      }
      static const std::set<size_t> none;
      const auto it = bound.find({k, std::string_view(name)});
      const std::set<size_t>& tests = it == bound.end() ? none : it->second;
      stage.verdict = verdict_of(tests, merged, first_tag != nullptr);
      if (stage.verdict == Verdict::None) continue;
      stage.complete = stage.verdict == Verdict::Passed;
      verdict_given.emplace(entry.id, name);
      if (!tests.empty()) {
        StageTests listed{.requirement_id = entry.id, .stage = name, .tests = {}};
        for (const size_t t : tests) listed.tests.push_back(merged.at(t));
        sort_tests(listed.tests);
        verification.stages.push_back(std::move(listed));
      }
      const bool required = std::find(entry.required_stages.begin(), entry.required_stages.end(),
                                      name) != entry.required_stages.end();
      if (!required || stage.verdict == Verdict::Passed) continue;
      const Priority severity = priority == priority_of.end() ? Priority::Must : priority->second;
      if (stage.verdict == Verdict::NoResult) {
        added.push_back(
            missing_result_finding(entry.id, name, severity, *first_tag, results.files.size()));
        continue;
      }
      for (const BoundTest& test : verification.stages.back().tests) {
        if (stage.verdict == Verdict::Failed && !is_bad(test.outcome)) continue;
        added.push_back(
            test_finding(stage.verdict == Verdict::Failed ? CODE_TEST_FAILED : CODE_TEST_NOT_RUN,
                         entry.id, name, severity, test));
      }
    }
  }

  // A stage with a verdict is judged by it: it is no longer "missing".
  std::erase_if(report.findings, [&](const Finding& f) {
    return f.code == CODE_MISSING_STAGE && f.requirement_id && f.stage &&
           verdict_given.contains({*f.requirement_id, *f.stage});
  });
  report.findings.insert(report.findings.end(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
  std::stable_sort(report.findings.begin(), report.findings.end(), finding_less);
  report.verification = std::move(verification);
  return report;
}

}  // namespace zandrel
