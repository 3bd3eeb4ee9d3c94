#include "zandrel/verification.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "common/read_file.h"
#include "common/text_store.h"
#include "trace/id_index.h"
#include "trace/lead_in.h"
#include "trace/merged_tests.h"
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

std::span<const uint32_t> TestVerification::tests_of(const StageTrace& stage) const {
  if (stage.test_list == 0) return {};
  const size_t list = stage.test_list - 1;
  const uint32_t begin = list == 0 ? 0 : list_ends.at(list - 1);
  return std::span<const uint32_t>(listed).subspan(begin, list_ends.at(list) - begin);
}

namespace {

// A tag of a tested stage: where it is and the stage it stands for.
struct TagRef {
  uint64_t line;
  size_t entry;   // position in the report
  size_t tested;  // the stage's index among the tested stages
};

// The starts of the tests of one file: (line, merged test), sorted, without
// duplicates.
using TestStarts = std::vector<std::pair<uint64_t, uint32_t>>;

// A test bound to one stage of one entry: (entry * tested stages + stage's
// index among them, merged test).
using Binding = std::pair<uint64_t, uint32_t>;
// How many test cases ahead binding asks for a case's slots in the tables
// of merged tests and of ids: enough to cover the time a slot takes to
// arrive from memory.
constexpr size_t PREFETCH_AHEAD = 8;

// The start of a message about a test: "Test '{class name}.{name}'", or
// "Test '{name}'" without a class name. `more` bytes are reserved for what
// the message goes on with.
std::string test_label(std::string_view class_name, std::string_view name, size_t more) {
  std::string label;
  label.reserve(8 + class_name.size() + name.size() + more);
  label.append("Test '");
  if (!class_name.empty()) label.append(class_name).append(".");
  label.append(name).append("'");
  return label;
}

// A failed or skipped test's finding. Its message is built in one string: a
// large reading makes tens of thousands, and bench/test_results_bench.cc's
// 20,000 were made in two thirds of the time.
Finding test_finding(std::string_view code, const std::string& id, std::string_view stage,
                     Priority priority, const BoundTest& test,
                     const std::vector<std::string>& result_files) {
  Finding f;
  f.code = code;
  f.severity = priority;
  f.requirement_id = id;
  f.stage = std::string(stage);
  const std::string& file = result_files.at(test.result_file);
  if (!test.path.empty()) {
    f.path = test.path;
    if (test.line != 0) f.line = test.line;
  } else {
    f.path = file;
  }
  f.message = test_label(test.class_name, test.name, 64 + 2 * file.size());
  std::string& m = f.message;
  if (test.flaky) {
    m.append(" is flaky: it ")
        .append(test.outcome == TestOutcome::Errored ? "ended with an error" : "failed")
        .append(" (result in ")
        .append(file)
        .append(") and passed (result in ")
        .append(result_files.at(test.passed_file))
        .append(")");
    return f;
  }
  if (test.outcome == TestOutcome::Failed) {
    m.append(" failed");
  } else if (test.outcome == TestOutcome::Errored) {
    m.append(" ended with an error");
  } else if (test.outcome == TestOutcome::Skipped) {
    m.append(" was skipped");
  } else {
    m.append(" did not run");
  }
  m.append(" (result in ").append(file).append(")");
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

Finding undeclared_test_id_finding(std::string_view id, const TestCaseResult& test,
                                   const std::string& location) {
  Finding f;
  f.code = CODE_UNDECLARED_ID;
  f.severity = Priority::Must;
  f.requirement_id = std::string(id);
  f.path = location;
  f.message =
      test_label(test.class_name, test.name, 0) + " names an ID not declared in the manifest";
  return f;
}

// The tests each tag binds to, by the rules of verify_trace, added to
// `bound`. `tags_by_file` holds the tagged files in the order of
// `tagged_files`, `starts_by_file` the starts of the tests in each.
void bind_tags(const std::vector<std::string>& tagged_files,
               const std::vector<std::vector<TagRef>>& tags_by_file,
               const std::vector<TestStarts>& starts_by_file, size_t tested_count,
               const VerifyOptions& options, std::vector<Binding>& bound) {
  for (size_t f = 0; f < tagged_files.size(); ++f) {
    const std::string& path = tagged_files[f];
    const std::vector<TagRef>& tags = tags_by_file[f];
    const TestStarts& starts = starts_by_file[f];
    if (starts.empty()) continue;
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
    const auto line_less = [](const std::pair<uint64_t, uint32_t>& a,
                              const std::pair<uint64_t, uint32_t>& b) { return a.first < b.first; };
    for (const TagRef& tag : tags) {
      // The tests that start on the line of `at`.
      const auto starting_with = [&](TestStarts::const_iterator at) {
        return std::equal_range(starts.begin(), starts.end(), *at, line_less);
      };
      const auto after = std::upper_bound(starts.begin(), starts.end(),
                                          std::pair<uint64_t, uint32_t>(tag.line, 0), line_less);
      std::pair<TestStarts::const_iterator, TestStarts::const_iterator> tests;
      if (after != starts.end() && quiet_between(tag.line, after->first)) {
        tests = starting_with(after);
      } else if (after != starts.begin()) {
        tests = starting_with(std::prev(after));
      } else {
        continue;
      }
      const uint64_t slot = tag.entry * tested_count + tag.tested;
      for (auto t = tests.first; t != tests.second; ++t) bound.emplace_back(slot, t->second);
    }
  }
}

Verdict verdict_of(std::span<const Binding> tests, const MergedTests& merged, bool tagged) {
  bool passed = false;
  for (const Binding& t : tests) {
    const TestOutcome outcome = merged.outcome(t.second);
    if (is_bad(outcome)) return Verdict::Failed;
    if (outcome == TestOutcome::Passed) passed = true;
  }
  if (passed) return Verdict::Passed;
  if (!tests.empty()) return Verdict::NotRun;
  return tagged ? Verdict::NoResult : Verdict::None;
}

// Adds to `verification` a list of the merged tests `tests`, each made a
// BoundTest on its first listing (`listed_at` holds where each merged test
// is in verification.tests), and returns its number for StageTrace.
uint32_t add_list(TestVerification& verification, const MergedTests& merged,
                  std::span<const Binding> tests, std::vector<uint32_t>& listed_at) {
  const size_t first = verification.listed.size();
  for (const Binding& b : tests) verification.listed.push_back(b.second);
  const auto begin = verification.listed.begin() + static_cast<std::ptrdiff_t>(first);
  if (tests.size() > 1) {
    std::sort(begin, verification.listed.end(),
              [&](uint32_t a, uint32_t b) { return merged.listed_before(a, b); });
  }
  for (auto it = begin; it != verification.listed.end(); ++it) {
    uint32_t& at = listed_at[*it];
    if (at == UINT32_MAX) {
      at = static_cast<uint32_t>(verification.tests.size());
      verification.tests.push_back(merged.bound(*it));
    }
    *it = at;
  }
  verification.list_ends.push_back(static_cast<uint32_t>(verification.listed.size()));
  return static_cast<uint32_t>(verification.list_ends.size());
}

// The index of `name` among `tested` (sorted), or nothing.
std::optional<size_t> tested_index(const std::vector<std::string_view>& tested,
                                   std::string_view name) {
  // A few names, usually of different lengths: each is looked at in turn.
  if (tested.size() <= 8) {
    for (size_t t = 0; t < tested.size(); ++t) {
      if (tested[t] == name) return t;
    }
    return std::nullopt;
  }
  const auto it = std::lower_bound(tested.begin(), tested.end(), name);
  if (it == tested.end() || *it != name) return std::nullopt;
  return static_cast<size_t>(it - tested.begin());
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
  std::vector<std::string_view> tested(manifest.tested_stages.begin(),
                                       manifest.tested_stages.end());
  std::sort(tested.begin(), tested.end());
  tested.erase(std::unique(tested.begin(), tested.end()), tested.end());
  const size_t tested_count = std::max<size_t>(tested.size(), 1);
  // The tags of tested stages, file by file (the files sorted); the slots
  // of the tested stages each entry has.
  std::vector<std::pair<std::string_view, TagRef>> tags;
  std::vector<bool> has_stage(report.requirements.size() * tested_count);
  for (size_t k = 0; k < report.requirements.size(); ++k) {
    for (const auto& [name, stage] : report.requirements[k].stages) {
      const std::optional<size_t> t = tested_index(tested, name);
      if (!t) continue;
      has_stage[k * tested_count + *t] = true;
      for (const Evidence& evidence : stage.evidence) {
        if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
          tags.push_back({file->path, TagRef{file->line, k, *t}});
        }
      }
    }
  }
  std::stable_sort(tags.begin(), tags.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> tagged_files;
  std::vector<std::vector<TagRef>> tags_by_file;
  for (const auto& [path, tag] : tags) {
    if (tagged_files.empty() || tagged_files.back() != path) {
      tagged_files.emplace_back(path);
      tags_by_file.emplace_back();
    }
    tags_by_file.back().push_back(tag);
  }
  const TestPathResolver resolver(options.root, tagged_files);
  // How the report names each result file: its repository-relative path
  // when it lies below the root, else as given.
  std::vector<std::string> shown_files;
  for (const std::string& file : results.files) {
    shown_files.push_back(resolver.inside_root(file).value_or(file));
  }

  // What the bound tests' texts are views of: the results' storage, and
  // the repository paths the cases' files resolve to.
  struct Kept {
    std::shared_ptr<const void> results;
    TextStore paths;
  };
  const auto kept = std::make_shared<Kept>();
  kept->results = results.storage;

  // Every test case merged by identity; the starts of those in tagged
  // files; the tests bound by name (the "requirements" property). The index
  // of the entries' ids is let go before the lists are made, which may then
  // take its memory (bench/test_results_bench.cc: a tenth fewer fresh pages).
  MergedTests merged(shown_files, results.cases);
  ResolvedPaths resolved(resolver, tagged_files, results, kept->paths);
  std::vector<TestStarts> starts_by_file(tagged_files.size());
  std::vector<Binding> bound;
  size_t named = 0;
  for (const TestCaseResult& test : results.cases) {
    // Ids are joined by spaces: at most one more id than spaces.
    if (!test.requirements.empty()) {
      named += 1 + static_cast<size_t>(
                       std::count(test.requirements.begin(), test.requirements.end(), ' '));
    }
  }
  bound.reserve(tags.size() + named);  // a tag binds one test but for tests on one line
  std::vector<Finding> undeclared;
  std::set<std::pair<std::string, std::string>> undeclared_seen;
  std::optional<IdIndex> entry_of;
  {
    // The entry of each id: the first, as a search of the sorted entries finds.
    std::vector<std::string_view> ids;
    ids.reserve(report.requirements.size());
    for (const RequirementTrace& entry : report.requirements) ids.emplace_back(entry.id);
    entry_of.emplace(ids);
  }
  for (size_t c = 0; c < results.cases.size(); ++c) {
    const TestCaseResult& test = results.cases[c];
    // The slots of a case a few ahead, in both tables, are fetched while
    // this one is bound.
    if (c + PREFETCH_AHEAD < results.cases.size()) {
      const TestCaseResult& ahead = results.cases[c + PREFETCH_AHEAD];
      merged.prefetch(static_cast<uint32_t>(c + PREFETCH_AHEAD), resolved.of(ahead).path);
      RequirementIdCursor ids(ahead.requirements);
      while (const std::optional<std::string_view> id = ids.next()) entry_of->prefetch(*id);
    }
    const ResolvedPaths::Resolved& where = resolved.of(test);
    const uint32_t index = merged.add(static_cast<uint32_t>(c), where.path);
    if (where.tagged != SIZE_MAX && test.line != 0) {
      starts_by_file[where.tagged].emplace_back(test.line, index);
    }
    const std::string_view stage = test.stage.empty() ? std::string_view("unit") : test.stage;
    const std::optional<size_t> t = tested_index(tested, stage);
    RequirementIdCursor ids(test.requirements);
    while (const std::optional<std::string_view> next_id = ids.next()) {
      const std::string_view id = *next_id;
      const std::optional<size_t> k = entry_of->find(id);
      if (!k) {
        const std::string& result_file = shown_files.at(test.result_file);
        if (undeclared_seen.emplace(id, result_file).second) {
          undeclared.push_back(undeclared_test_id_finding(id, test, result_file));
        }
        continue;
      }
      if (!t || !has_stage[*k * tested_count + *t]) continue;
      bound.emplace_back(*k * tested_count + *t, index);
    }
  }
  for (TestStarts& starts : starts_by_file) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  }
  bind_tags(tagged_files, tags_by_file, starts_by_file, tested_count, reading, bound);
  entry_of.reset();
  std::sort(bound.begin(), bound.end());
  bound.erase(std::unique(bound.begin(), bound.end()), bound.end());

  TestVerification verification{
      .result_files = shown_files, .tests = {}, .listed = {}, .list_ends = {}, .storage = kept};
  // Where each merged test is in verification.tests, once listed. Each
  // list is made to its size at once: at a hundred thousand tests, memory
  // a list grew into by doubling cost more than the binding
  // (bench/test_results_bench.cc).
  std::vector<uint32_t> listed_at(merged.size(), UINT32_MAX);
  {
    size_t listings = 0;
    size_t listed_tests = 0;
    std::vector<bool> counted(merged.size());
    for (size_t b = 0; b < bound.size(); ++b) {
      if (b == 0 || bound[b].first != bound[b - 1].first) ++listings;
      if (!counted[bound[b].second]) {
        counted[bound[b].second] = true;
        ++listed_tests;
      }
    }
    verification.tests.reserve(listed_tests);
    verification.listed.reserve(bound.size());
    verification.list_ends.reserve(listings);
  }
  std::vector<bool> verdict_given(report.requirements.size() * tested_count);
  // The required stages whose verdict is not Passed, in order of entry:
  // their findings are made once the "missing" ones are gone.
  struct ShortStage {
    size_t entry;
    const std::string* name;
    const StageTrace* stage;
    const FileEvidence* first_tag;
  };
  std::vector<ShortStage> short_stages;
  auto next = bound.cbegin();
  for (size_t k = 0; k < report.requirements.size(); ++k) {
    RequirementTrace& entry = report.requirements[k];
    for (auto& [name, stage] : entry.stages) {
      const std::optional<size_t> t = tested_index(tested, name);
      if (!t) continue;
      const FileEvidence* first_tag = nullptr;
      for (const Evidence& evidence : stage.evidence) {
        if ((first_tag = std::get_if<FileEvidence>(&evidence)) != nullptr) break;
      }
      // The stages come in the order of their slots: the bindings are met
      // in turn.
      const uint64_t slot = k * tested_count + *t;
      if (next != bound.begin() && std::prev(next)->first >= slot) {
        next = std::lower_bound(bound.begin(), bound.end(), slot,
                                [](const Binding& b, uint64_t s) { return b.first < s; });
      }
      while (next != bound.end() && next->first < slot) ++next;
      const auto first = next;
      while (next != bound.end() && next->first == slot) ++next;
      const std::span<const Binding> tests(first, next);
      stage.verdict = verdict_of(tests, merged, first_tag != nullptr);
      if (stage.verdict == Verdict::None) continue;
      stage.complete = stage.verdict == Verdict::Passed;
      verdict_given[slot] = true;
      if (!tests.empty()) stage.test_list = add_list(verification, merged, tests, listed_at);
      const bool required = std::find(entry.required_stages.begin(), entry.required_stages.end(),
                                      name) != entry.required_stages.end();
      if (required && stage.verdict != Verdict::Passed) {
        short_stages.push_back({k, &name, &stage, first_tag});
      }
    }
  }

  // A stage with a verdict is judged by it: it is no longer "missing".
  // The findings come in order of requirement: the entry of the last is
  // tried first, then the first entry of the id is searched for.
  size_t last = 0;
  std::erase_if(report.findings, [&](const Finding& f) {
    if (f.code != CODE_MISSING_STAGE || !f.requirement_id || !f.stage) return false;
    const std::string& id = *f.requirement_id;
    std::optional<size_t> k;
    for (size_t near = last; near < last + 2 && near < report.requirements.size(); ++near) {
      if (report.requirements[near].id == id) k = near;
      if (k) break;
    }
    if (!k) {
      const auto entry = std::lower_bound(
          report.requirements.begin(), report.requirements.end(), id,
          [](const RequirementTrace& e, const std::string& wanted) { return e.id < wanted; });
      if (entry != report.requirements.end() && entry->id == id) {
        k = static_cast<size_t>(entry - report.requirements.begin());
      }
    }
    if (k) last = *k;
    const std::optional<size_t> t = tested_index(tested, *f.stage);
    return k && t && verdict_given[*k * tested_count + *t];
  });
  report.findings.insert(report.findings.end(), std::make_move_iterator(undeclared.begin()),
                         std::make_move_iterator(undeclared.end()));

  // The findings of the stages that fall short, made where the "missing"
  // ones were.
  for (const auto& [k, name, stage, first_tag] : short_stages) {
    const std::string& id = report.requirements[k].id;
    const Priority priority = report.requirements[k].priority;
    if (stage->verdict == Verdict::NoResult) {
      report.findings.push_back(
          missing_result_finding(id, *name, priority, *first_tag, results.files.size()));
      continue;
    }
    for (const uint32_t index : verification.tests_of(*stage)) {
      const BoundTest& test = verification.tests[index];
      if (stage->verdict == Verdict::Failed && !is_bad(test.outcome)) continue;
      report.findings.push_back(
          test_finding(stage->verdict == Verdict::Failed ? CODE_TEST_FAILED : CODE_TEST_NOT_RUN, id,
                       *name, priority, test, verification.result_files));
    }
  }
  // Findings made in order of entry are often in order already.
  if (!std::is_sorted(report.findings.begin(), report.findings.end(), finding_less)) {
    std::stable_sort(report.findings.begin(), report.findings.end(), finding_less);
  }
  report.verification = std::move(verification);
  return report;
}

}  // namespace zandrel
