#include "trace/trace.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/check.h"

namespace zandrel {

bool RequirementTrace::is_complete() const {
  for (const std::string& stage : required_stages) {
    const auto it = stages.find(stage);
    if (it == stages.end() || !it->second.complete) return false;
  }
  return true;
}

bool finding_less(const Finding& a, const Finding& b) {
  // std::optional orders an absent value before any present one.
  return std::tie(a.code, a.requirement_id, a.path, a.line, a.stage) <
         std::tie(b.code, b.requirement_id, b.path, b.line, b.stage);
}

TraceSummary TraceReport::summary() const {
  TraceSummary s;
  s.requirement_count = requirements.size();
  for (const RequirementTrace& r : requirements) {
    if (r.is_complete()) ++s.complete_count;
  }
  s.incomplete_count = s.requirement_count - s.complete_count;
  s.finding_count = findings.size();
  return s;
}

std::string missing_stage_message(std::string_view stage) {
  if (stage == "doc") return "Requirement is missing documentation evidence";
  if (stage == "impl") return "Requirement is missing implementation evidence";
  if (stage == "unit") return "Requirement is missing unit test evidence";
  if (stage == "int") return "Requirement is missing integration test evidence";
  std::string message = "Requirement is missing ";
  message.append(stage);
  message.append(" evidence");
  return message;
}

namespace {

using NameIndex = std::unordered_map<std::string_view, size_t>;

constexpr uint32_t NO_SLOT = std::numeric_limits<uint32_t>::max();

// Where evidence for one (requirement, stage) pair is filed. Slots number the
// pairs of the report: entry position times the stage count plus the stage's
// place in the stage list.
class SlotTable {
 public:
  SlotTable(const std::vector<std::string>& stages, size_t entry_count) : stage_count_(stages.size()) {
    ZANDREL_CHECK(entry_count == 0 || stage_count_ <= (NO_SLOT - 1) / entry_count,
                  "trace: too many requirement stages to number");
    for (size_t i = 0; i < stages.size(); ++i) stage_index_.emplace(stages[i], i);
  }

  // The slot of `stage` for the entry at `position`, or NO_SLOT when the
  // stage is not in the stage list (such evidence never reaches the report).
  uint32_t slot(size_t position, std::string_view stage) const {
    const auto it = stage_index_.find(stage);
    if (it == stage_index_.end()) return NO_SLOT;
    return static_cast<uint32_t>(position * stage_count_ + it->second);
  }

  size_t stage_count() const { return stage_count_; }

 private:
  size_t stage_count_;
  NameIndex stage_index_;
};

Finding undeclared_id_finding(const TagHit& hit) {
  Finding f;
  f.code = CODE_UNDECLARED_ID;
  f.severity = Priority::Must;
  f.requirement_id = hit.id;
  f.path = hit.path;
  f.line = hit.line;
  f.message = "Tag references an ID not declared in the manifest";
  return f;
}

Finding parse_error_finding(const TagParseError& error) {
  Finding f;
  f.code = CODE_PARSE_ERROR;
  f.severity = Priority::Must;
  f.path = error.path;
  f.line = error.line;
  f.message = "Tag-shaped token does not match [stage->REQ-ID]";
  return f;
}

Finding scan_error_finding(const ScanError& error) {
  Finding f;
  f.code = CODE_SCAN_ERROR;
  f.severity = Priority::Must;
  f.path = error.path;
  f.message = error.message;
  return f;
}

Finding missing_stage_finding(const Requirement& requirement, const std::string& stage) {
  Finding f;
  f.code = CODE_MISSING_STAGE;
  f.severity = requirement.priority;
  f.requirement_id = requirement.id;
  f.stage = stage;
  f.message = missing_stage_message(stage);
  return f;
}

}  // namespace

TraceReport build_trace(const Manifest& manifest, const ScanResult& scan) {
  const std::vector<Requirement>& declared = manifest.requirements;
  TraceReport report;
  report.all_stages = all_stages(manifest);

  // The entries are laid out directly in id order: position[i] is where the
  // manifest's i-th requirement goes.
  std::vector<size_t> order(declared.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return declared[a].id < declared[b].id; });
  std::vector<size_t> position(declared.size());
  for (size_t k = 0; k < order.size(); ++k) position[order[k]] = k;

  NameIndex declared_ids;
  declared_ids.reserve(declared.size());
  for (size_t i = 0; i < declared.size(); ++i) declared_ids.emplace(declared[i].id, i);

  const SlotTable slots(report.all_stages, declared.size());
  const auto position_of = [&](std::string_view id) -> std::optional<size_t> {
    const auto it = declared_ids.find(id);
    if (it == declared_ids.end()) return std::nullopt;
    return position[it->second];
  };

  // Entries with every stage of the stage list, evidence still empty.
  report.requirements.resize(declared.size());
  std::vector<StageTrace*> stage_of_slot(declared.size() * slots.stage_count());
  for (size_t k = 0; k < order.size(); ++k) {
    const Requirement& requirement = declared[order[k]];
    RequirementTrace& entry = report.requirements[k];
    entry.id = requirement.id;
    entry.title = requirement.title;
    entry.req_type = requirement.req_type;
    entry.required_stages = requirement.required_stages;
    for (size_t s = 0; s < report.all_stages.size(); ++s) {
      StageTrace& stage = entry.stages[report.all_stages[s]];
      stage_of_slot[k * slots.stage_count() + s] = &stage;
    }
  }

  // Tag hits, then sign-offs. The slot of every hit is found once and kept,
  // so that each evidence list can be sized exactly before it is filled.
  std::vector<uint32_t> hit_slot(scan.hits.size(), NO_SLOT);
  std::vector<uint32_t> signoff_slot(manifest.signoffs.size(), NO_SLOT);
  std::vector<uint32_t> slot_size(stage_of_slot.size(), 0);
  for (size_t h = 0; h < scan.hits.size(); ++h) {
    const TagHit& hit = scan.hits[h];
    const std::optional<size_t> at = position_of(hit.id);
    if (!at) {
      report.findings.push_back(undeclared_id_finding(hit));
      continue;
    }
    hit_slot[h] = slots.slot(*at, hit.stage);
    if (hit_slot[h] != NO_SLOT) ++slot_size[hit_slot[h]];
  }
  for (size_t g = 0; g < manifest.signoffs.size(); ++g) {
    const Signoff& signoff = manifest.signoffs[g];
    const std::optional<size_t> at = position_of(signoff.requirement);
    ZANDREL_CHECK(at.has_value(), "trace: a sign-off names an undeclared requirement");
    signoff_slot[g] = slots.slot(*at, signoff.stage);
    if (signoff_slot[g] != NO_SLOT) ++slot_size[signoff_slot[g]];
  }
  for (size_t slot = 0; slot < stage_of_slot.size(); ++slot) {
    if (slot_size[slot] != 0) stage_of_slot[slot]->evidence.reserve(slot_size[slot]);
  }
  slot_size = std::vector<uint32_t>();
  for (size_t h = 0; h < scan.hits.size(); ++h) {
    if (hit_slot[h] == NO_SLOT) continue;
    const TagHit& hit = scan.hits[h];
    stage_of_slot[hit_slot[h]]->evidence.emplace_back(FileEvidence{hit.path, hit.line});
  }
  hit_slot = std::vector<uint32_t>();
  for (size_t g = 0; g < manifest.signoffs.size(); ++g) {
    if (signoff_slot[g] == NO_SLOT) continue;
    stage_of_slot[signoff_slot[g]]->evidence.emplace_back(ExternalEvidence{manifest.signoffs[g].url});
  }

  // Evidence order, each value once. Equal values are identical, so sorting
  // first and dropping neighbours gives the same list as refusing repeats.
  for (StageTrace* stage : stage_of_slot) {
    std::vector<Evidence>& evidence = stage->evidence;
    std::sort(evidence.begin(), evidence.end());
    evidence.erase(std::unique(evidence.begin(), evidence.end()), evidence.end());
    stage->complete = !evidence.empty();
  }

  for (const TagParseError& error : scan.parse_errors) {
    report.findings.push_back(parse_error_finding(error));
  }
  for (const ScanError& error : scan.scan_errors) {
    report.findings.push_back(scan_error_finding(error));
  }

  // Required stages without evidence, requirement by requirement in
  // manifest order.
  for (size_t i = 0; i < declared.size(); ++i) {
    const Requirement& requirement = declared[i];
    const RequirementTrace& entry = report.requirements[position[i]];
    for (const std::string& stage : requirement.required_stages) {
      const auto it = entry.stages.find(stage);
      if (it != entry.stages.end() && it->second.complete) continue;
      report.findings.push_back(missing_stage_finding(requirement, stage));
    }
  }

  std::stable_sort(report.findings.begin(), report.findings.end(), finding_less);
  return report;
}

}  // namespace zandrel
