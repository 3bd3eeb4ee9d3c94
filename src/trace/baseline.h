// Baselines: the findings of an earlier run, read back from its JSON report
// (schema 1), so that a run can tell the findings it adds from those that
// were there already. A finding is the same across runs when its code,
// requirement id, stage and path agree; the line may move.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/finding.h"
#include "zandrel/result.h"

namespace zandrel {

// The findings of an earlier run, in the order its report lists them.
struct Baseline {
  std::vector<FindingKey> findings;
};

// Why a baseline could not be used; one complete message.
struct BaselineError {
  std::string message;
};

// How deeply a baseline may nest arrays and objects, the document itself
// being level 1: many times what a report of schema version 1 needs.
inline constexpr size_t MAX_BASELINE_DEPTH = 64;

// Reads the findings of a JSON report of schema version 1: an object with
// "schemaVersion": 1 and a "findings" array whose members are objects with
// a string "code" and, when present, string "requirementId", "stage" and
// "path"; everything else in the document is checked for its syntax and
// otherwise ignored, never held. Memory grows with the findings kept, not
// with the rest of the document. Fails with a BaselineError whose message is
// "not JSON: ..." or "not a schema-1 report: ..." followed by what is wrong,
// or "nested more than 64 levels deep" (MAX_BASELINE_DEPTH), found without
// reading further.
Result<Baseline, BaselineError> parse_baseline(std::string_view json_text);

// Reads and parses the baseline file at `path`. Fails with "cannot read
// baseline {path}: {reason}" when the file cannot be read (or is not UTF-8,
// or is larger than MAX_INPUT_BYTES, 256 MiB: "larger than 256 MiB", told
// before reading), and with "baseline {path} is " and the `parse_baseline`
// message otherwise.
Result<Baseline, BaselineError> read_baseline(const std::filesystem::path& path);

// One flag per finding of `findings`, in order: true when the finding is
// new, false when the baseline holds it. Each baseline finding accounts for
// at most one current finding, earlier findings first, so two current
// findings that share a key with one baseline finding leave one of them
// new. Cannot fail.
std::vector<bool> mark_new_findings(const Baseline& baseline, const std::vector<Finding>& findings);

// The findings of `baseline` that no finding of `findings` accounts for (the
// pairing of `mark_new_findings`), in baseline order: what was fixed since
// the baseline was made. Cannot fail.
std::vector<FindingKey> fixed_findings(const Baseline& baseline,
                                       const std::vector<Finding>& findings);

}  // namespace zandrel
