// The trace report: per requirement and per stage, the evidence found and
// whether each required stage is covered, with the findings of the check.
// `build_trace` joins a manifest with a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/finding.h"
#include "zandrel/manifest.h"
#include "zandrel/tag.h"
#include "zandrel/test_results.h"

namespace zandrel {

// A tag found by the scanner.
struct FileEvidence {
  std::string path;
  uint64_t line = 0;
  friend auto operator<=>(const FileEvidence&, const FileEvidence&) = default;
};

// A sign-off declared in the manifest.
struct ExternalEvidence {
  std::string url;
  friend auto operator<=>(const ExternalEvidence&, const ExternalEvidence&) = default;
};

// Equality is field-wise; the order puts every file before every external
// evidence, files by path then line, externals by URL (byte-wise).
using Evidence = std::variant<FileEvidence, ExternalEvidence>;

// What the test results bound to a tested stage say of it
// (zandrel/verification.h). `None` when no results were bound, the stage is
// not tested, or it has neither tags nor tests.
enum class Verdict : uint8_t {
  None,
  Passed,    // a bound test passed and none failed
  Failed,    // a bound test failed or ended with an error
  NotRun,    // every bound test was skipped or not run
  NoResult,  // the stage has tags, but no test result binds to them
};

// "passed", "failed", "not_run" or "no_result"; "" for None.
ZANDREL_EXPORT std::string_view verdict_name(Verdict verdict);

// What a waiver (zandrel/waivers.h) did to a stage: none names it
// (`None`); it stands in for the missing evidence (`Active`); it is past its
// expiry date (`Expired`); the stage needs none (`Unneeded`: the stage
// has evidence of its own, or is not required); or its requirement was
// reworded since the lock file acknowledged it (`Stale`, zandrel/lock_comparison.h).
enum class WaiverStatus : uint8_t { None, Active, Expired, Unneeded, Stale };

// "active", "expired", "unneeded" or "stale"; "" for None. Cannot fail.
ZANDREL_EXPORT std::string_view waiver_status_name(WaiverStatus status);

struct StageTrace {
  std::vector<Evidence> evidence;  // no duplicates, in evidence order
  // Evidence is not empty and, for a stage with a verdict, the verdict is
  // Passed; or an active waiver stands in for the evidence.
  bool complete = false;
  Verdict verdict = Verdict::None;
  WaiverStatus waiver = WaiverStatus::None;
  // With test results, the list of TestVerification that holds the tests
  // bound to this stage (TestVerification::tests_of); 0 when none.
  uint32_t test_list = 0;
  friend bool operator==(const StageTrace&, const StageTrace&) = default;
};

// The stages of one requirement entry by name, in ascending byte order of
// the name. A sorted vector rather than a tree: every entry holds one trace
// per stage of the manifest, and a large report holds hundreds of thousands
// of entries, so a node per stage would cost more than the traces.
// Iteration yields pairs (name, trace); a name must not be changed through
// an iterator, since the order depends on it.
class ZANDREL_EXPORT StageMap {
 public:
  using value_type = std::pair<std::string, StageTrace>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  StageMap() = default;
  // The given stages in any order; of two with the same name the later wins.
  StageMap(std::initializer_list<value_type> stages);

  iterator begin() { return stages_.begin(); }
  iterator end() { return stages_.end(); }
  const_iterator begin() const { return stages_.begin(); }
  const_iterator end() const { return stages_.end(); }
  size_t size() const { return stages_.size(); }
  bool empty() const { return stages_.empty(); }

  // The stage named `name`, or end() when there is none.
  iterator find(std::string_view name);
  const_iterator find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != end(); }

  // The trace of `name`, which must be present (a broken invariant if not).
  StageTrace& at(std::string_view name);
  const StageTrace& at(std::string_view name) const;

  // Sets the trace of `name`, adding the stage in its place when absent.
  // Returns the stored trace.
  StageTrace& insert_or_assign(std::string_view name, StageTrace trace);

  friend bool operator==(const StageMap&, const StageMap&) = default;

 private:
  std::vector<value_type> stages_;  // ascending by name, names distinct
};

struct ZANDREL_EXPORT RequirementTrace {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> req_type;
  std::vector<std::string> required_stages;
  Priority priority = Priority::Must;  // the requirement's priority
  StageMap stages;                     // every stage of the manifest, by name
  std::optional<std::string> text =
      {};  // the requirement's full statement, when the manifest gives one

  // True when every required stage has an entry here that is complete.
  bool is_complete() const;
};

struct TraceSummary {
  uint64_t requirement_count = 0;
  uint64_t complete_count = 0;
  uint64_t incomplete_count = 0;
  uint64_t finding_count = 0;
  uint64_t waived_count = 0;  // requirement stages an active waiver makes complete
  friend bool operator==(const TraceSummary&, const TraceSummary&) = default;
};

// One test bound to a requirement's stage, its results merged over every
// result file that holds it.
// Its texts are views of the storage of the TestVerification that holds it
// or, for results made by hand, of the texts their maker keeps.
struct BoundTest {
  std::string_view name;        // the test case's name
  std::string_view class_name;  // its class name; empty when none
  std::string_view path;        // repository-relative path of its file; empty when unknown
  uint64_t line = 0;            // 1-based line of its start; 0 when unknown
  TestOutcome outcome = TestOutcome::Passed;  // Failed or Errored when any file says so
  // Failed or errored in `result_file` and passed in `passed_file`.
  bool flaky = false;
  // The file whose result decided the outcome, as an index into
  // TestVerification::result_files.
  uint32_t result_file = 0;
  uint32_t passed_file = 0;  // the same, only when flaky
  friend bool operator==(const BoundTest&, const BoundTest&) = default;
};

// What binding test results added to a report. A test that verifies many
// stages is held once; each stage's list names the ones it has by index.
struct ZANDREL_EXPORT TestVerification {
  std::vector<std::string> result_files;  // the files read, named as the report names them
  std::vector<BoundTest> tests;           // every test a list names, in order of first listing
  std::vector<uint32_t> listed;           // the lists of indexes into `tests`, back to back
  std::vector<uint32_t> list_ends;        // where each list ends in `listed`, in order
  // What the tests' texts are views of (with the storage of the results
  // bound, when a reading made them); copies share it.
  std::shared_ptr<const void> storage;

  // The indexes into `tests` of the tests bound to `stage`, ordered by
  // path, line, class name and name; empty for a stage without any. The
  // stage must be one of the report this verification belongs to.
  std::span<const uint32_t> tests_of(const StageTrace& stage) const;
};

// One stage of a requirement named by a waiver of the manifest, and what
// the waiver did to it.
struct StageWaiver {
  std::string requirement_id;
  std::string stage;
  WaiverCategory category = WaiverCategory::NotApplicable;
  std::string reason;
  std::string approved_by;
  std::optional<std::string> url;
  std::optional<CalendarDate> expires;
  uint64_t line = 0;  // of the waiver's table in zandrel.toml; 0 if unknown
  WaiverStatus status = WaiverStatus::Active;
  friend bool operator==(const StageWaiver&, const StageWaiver&) = default;
};

struct ZANDREL_EXPORT TraceReport {
  std::vector<RequirementTrace> requirements;  // ascending by id
  std::vector<Finding> findings;               // finding order
  std::vector<std::string> all_stages;         // built-ins, then custom stages by name
  // Set when test results were bound to the report (verify_trace); absent
  // otherwise, and then no stage has a verdict.
  std::optional<TestVerification> verification;
  // Set when the report was compared with a lock file (zandrel/lock_comparison.h).
  bool lock_compared = false;
  // The waiver register (apply_waivers): every stage a waiver names,
  // ascending by requirement id, then stage. Empty when the manifest
  // declares no waiver.
  std::vector<StageWaiver> waivers;

  // The report's counts, computed from its current content.
  TraceSummary summary() const;

  // The register entry of `stage` of `requirement_id`, or nullptr when no
  // waiver names it. Cannot fail.
  const StageWaiver* waiver_of(std::string_view requirement_id, std::string_view stage) const;
};

// The most requirement stages a report may hold. Every entry holds a trace
// of every stage of the manifest, so a report holds requirements times
// stages of them: a million requirements over the four built-in stages fit
// four times over, while a small manifest declaring many stages and many
// requirements cannot make the command take gigabytes.
inline constexpr uint64_t MAX_TRACE_STAGES = uint64_t{1} << 24;

// Why a manifest cannot be traced: one complete message beginning
// "manifest_error: ".
struct TraceLimitError {
  std::string message;
};

// Checks that `manifest` can be traced within the program's limits. Returns
// nothing when it can; otherwise the error saying how many requirement
// stages it would take. Callers check this before scanning: build_trace
// requires it.
ZANDREL_EXPORT std::optional<TraceLimitError> check_trace_limits(const Manifest& manifest);

// Joins a validated manifest with a scan into a report. Never fails: every
// problem observed becomes a finding. The manifest must pass
// check_trace_limits; breaking that, or a sign-off naming an undeclared
// requirement (validation rules it out), is a broken invariant.
ZANDREL_EXPORT TraceReport build_trace(const Manifest& manifest, const ScanResult& scan);

// As above, the same report, taking the texts of `scan`'s records instead of
// copying them: for large scans, less time and memory. `scan` is left valid
// but with unspecified texts.
ZANDREL_EXPORT TraceReport build_trace(const Manifest& manifest, ScanResult&& scan);

// The message of a "missing_stage" finding, e.g. "Requirement is missing
// implementation evidence" for "impl".
ZANDREL_EXPORT std::string missing_stage_message(std::string_view stage);

// The "missing_stage" finding of `stage` of `requirement`, with the
// requirement's priority as severity. Cannot fail.
ZANDREL_EXPORT Finding missing_stage_finding(const Requirement& requirement,
                                             const std::string& stage);

}  // namespace zandrel
