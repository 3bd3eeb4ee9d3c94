#include "zandrel/trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "trace/id_index.h"
#include "vocabulary/stages.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

bool name_less(const StageMap::value_type& stage, std::string_view name) {
  return stage.first < name;
}

}  // namespace

StageMap::StageMap(std::initializer_list<value_type> stages) {
  stages_.reserve(stages.size());
  for (const value_type& stage : stages) insert_or_assign(stage.first, stage.second);
}

StageMap::iterator StageMap::find(std::string_view name) {
  const auto it = std::lower_bound(stages_.begin(), stages_.end(), name, name_less);
  return it != stages_.end() && it->first == name ? it : stages_.end();
}

StageMap::const_iterator StageMap::find(std::string_view name) const {
  const auto it = std::lower_bound(stages_.begin(), stages_.end(), name, name_less);
  return it != stages_.end() && it->first == name ? it : stages_.end();
}

StageTrace& StageMap::at(std::string_view name) {
  const auto it = find(name);
  ZANDREL_CHECK(it != stages_.end(), "trace: no such stage in the entry");
  return it->second;
}

const StageTrace& StageMap::at(std::string_view name) const {
  const auto it = find(name);
  ZANDREL_CHECK(it != stages_.end(), "trace: no such stage in the entry");
  return it->second;
}

StageTrace& StageMap::insert_or_assign(std::string_view name, StageTrace trace) {
  auto it = std::lower_bound(stages_.begin(), stages_.end(), name, name_less);
  if (it != stages_.end() && it->first == name) {
    it->second = std::move(trace);
  } else {
    it = stages_.emplace(it, std::string(name), std::move(trace));
  }
  return it->second;
}

bool RequirementTrace::is_complete() const {
  for (const std::string& stage : required_stages) {
    const auto it = stages.find(stage);
    if (it == stages.end() || !it->second.complete) return false;
  }
  return true;
}

TraceSummary TraceReport::summary() const {
  TraceSummary s;
  s.requirement_count = requirements.size();
  for (const RequirementTrace& r : requirements) {
    if (r.is_complete()) ++s.complete_count;
  }
  s.incomplete_count = s.requirement_count - s.complete_count;
  s.finding_count = findings.size();
  for (const StageWaiver& waiver : waivers) {
    if (waiver.status == WaiverStatus::Active) ++s.waived_count;
  }
  return s;
}

const StageWaiver* TraceReport::waiver_of(std::string_view requirement_id,
                                          std::string_view stage) const {
  const auto it = std::lower_bound(
      waivers.begin(), waivers.end(), std::pair(requirement_id, stage),
      [](const StageWaiver& entry, const std::pair<std::string_view, std::string_view>& key) {
        if (entry.requirement_id != key.first) return entry.requirement_id < key.first;
        return entry.stage < key.second;
      });
  if (it == waivers.end() || it->requirement_id != requirement_id || it->stage != stage) {
    return nullptr;
  }
  return &*it;
}

// [impl->ZR-TRACE-MISSING-001]
Finding missing_stage_finding(const Requirement& requirement, const std::string& stage) {
  Finding f;
  f.code = CODE_MISSING_STAGE;
  f.severity = requirement.priority;
  f.requirement_id = requirement.id;
  f.stage = stage;
  f.message = missing_stage_message(stage);
  return f;
}

std::string missing_stage_message(std::string_view stage) {
  // A built-in stage is named by what it stands for, a custom one by name.
  const std::string_view builtin = builtin_stage_description(stage);
  std::string message = "Requirement is missing ";
  message.append(builtin.empty() ? stage : builtin);
  message.append(" evidence");
  return message;
}

namespace {

constexpr uint32_t NO_SLOT = std::numeric_limits<uint32_t>::max();
static_assert(MAX_TRACE_STAGES < NO_SLOT, "every requirement stage of a report must be numbered");

// Where evidence for one (requirement, stage) pair is filed. Slots number the
// pairs in the order of the report: entry position times the stage count,
// plus the stage's rank by name (the order of an entry's stage map).
class SlotTable {
 public:
  SlotTable(std::vector<std::string> stages, size_t entry_count) {
    std::sort(stages.begin(), stages.end());
    stages.erase(std::unique(stages.begin(), stages.end()), stages.end());
    stage_count_ = stages.size();
    ZANDREL_CHECK(entry_count == 0 || stage_count_ <= (NO_SLOT - 1) / entry_count,
                  "trace: too many requirement stages to number");
    for (size_t i = 0; i < stages.size(); ++i) rank_.emplace(std::move(stages[i]), i);
  }

  // The slot of `stage` for the entry at `position`, or NO_SLOT when the
  // stage is not in the stage list.
  uint32_t slot(size_t position, std::string_view stage) const {
    const auto it = rank_.find(stage);
    if (it == rank_.end()) return NO_SLOT;
    return static_cast<uint32_t>(position * stage_count_ + it->second);
  }

  size_t stage_count() const { return stage_count_; }
  size_t slot_count(size_t entry_count) const { return entry_count * stage_count_; }

 private:
  size_t stage_count_ = 0;
  std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> rank_;
};

// [impl->ZR-TRACE-UNDECLARED-001]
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

// [impl->ZR-TAG-001]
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

// Where the manifest's requirements go in the report: `order[k]` is the
// manifest index of the entry at position k (ascending id), `position` the
// inverse.
struct IdOrder {
  std::vector<size_t> order;
  std::vector<size_t> position;
};

IdOrder id_order(const std::vector<Requirement>& declared) {
  IdOrder layout;
  layout.order.resize(declared.size());
  std::iota(layout.order.begin(), layout.order.end(), size_t{0});
  std::stable_sort(layout.order.begin(), layout.order.end(),
                   [&](size_t a, size_t b) { return declared[a].id < declared[b].id; });
  layout.position.resize(declared.size());
  for (size_t k = 0; k < layout.order.size(); ++k) layout.position[layout.order[k]] = k;
  return layout;
}

// Fills `report.requirements` in id order with copies of the manifest fields
// and every stage of the stage list, evidence still empty.
void lay_out_entries(const std::vector<Requirement>& declared, const IdOrder& ids,
                     TraceReport& report) {
  StageMap blank;
  for (const std::string& stage : report.all_stages) blank.insert_or_assign(stage, StageTrace{});
  report.requirements.resize(declared.size());
  for (size_t k = 0; k < ids.order.size(); ++k) {
    const Requirement& requirement = declared[ids.order[k]];
    RequirementTrace& entry = report.requirements[k];
    entry.id = requirement.id;
    entry.title = requirement.title;
    entry.text = requirement.text;
    entry.req_type = requirement.req_type;
    entry.required_stages = requirement.required_stages;
    entry.priority = requirement.priority;
    entry.stages = blank;
  }
}

// Sorts `findings` stably into finding order without a second copy of the
// records: a permutation of indices is sorted, then applied cycle by cycle.
void sort_findings(std::vector<Finding>& findings) {
  std::vector<size_t> source(findings.size());  // source[k]: the finding that belongs at k
  std::iota(source.begin(), source.end(), size_t{0});
  std::stable_sort(source.begin(), source.end(),
                   [&](size_t a, size_t b) { return finding_less(findings[a], findings[b]); });
  for (size_t start = 0; start < source.size(); ++start) {
    if (source[start] == start) continue;
    Finding held = std::move(findings[start]);
    size_t k = start;
    while (source[k] != start) {
      const size_t from = source[k];
      findings[k] = std::move(findings[from]);
      source[k] = k;
      k = from;
    }
    findings[k] = std::move(held);
    source[k] = k;
  }
}

// An evidence source as filed in its slot: its number (tag hits first, then
// sign-offs) and, for a hit, the rank of its path among all paths in byte
// order, so that evidence sorts without comparing texts.
struct SourceRef {
  uint32_t rank;  // NO_RANK for a sign-off
  uint32_t source;
};

constexpr uint32_t NO_RANK = std::numeric_limits<uint32_t>::max();

// The rank of each hit's path in byte order: equal paths share a rank, and
// ranks compare as the paths do. The hits of one file come together, so
// only the first path of each run is sorted.
std::vector<uint32_t> path_ranks(std::span<const TagHit> hits) {
  std::vector<uint32_t> run_of_hit(hits.size());
  std::vector<std::string_view> run_path;
  for (size_t h = 0; h < hits.size(); ++h) {
    if (h == 0 || hits[h].path != hits[h - 1].path) run_path.push_back(hits[h].path);
    run_of_hit[h] = static_cast<uint32_t>(run_path.size() - 1);
  }
  std::vector<uint32_t> order(run_path.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return run_path[a] < run_path[b]; });
  std::vector<uint32_t> rank_of_run(run_path.size());
  uint32_t rank = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k != 0 && run_path[order[k]] != run_path[order[k - 1]]) ++rank;
    rank_of_run[order[k]] = rank;
  }
  for (uint32_t& run : run_of_hit) run = rank_of_run[run];
  return run_of_hit;
}

// Files every numbered evidence source (tag hits first, then sign-offs) in
// the stage of its slot, in evidence order and without repeats. Sources are
// grouped by slot (a counting sort), each slot's sources sorted by path rank
// and line (sign-offs last, by URL), and the slots filled one after
// another, which is stage after stage of entry after entry: every evidence
// list is sized exactly, and the copied texts are laid out in memory in the
// order the renderings read them.
//
// Each source belongs to one slot at most, so its path is used once: when
// `takeable` (empty, or `hits` themselves) allows, it is moved, not copied.
// [impl->ZR-SIGNOFF-001]
void file_evidence(std::span<const TagHit> hits, std::span<TagHit> takeable,
                   const std::vector<Signoff>& signoffs, std::vector<uint32_t> slot_of_source,
                   const SlotTable& slots, std::vector<RequirementTrace>& entries) {
  const size_t slot_count = slots.slot_count(entries.size());
  std::vector<uint32_t> slot_begin(slot_count + 1, 0);
  for (const uint32_t slot : slot_of_source) {
    if (slot != NO_SLOT) ++slot_begin[slot + 1];
  }
  for (size_t slot = 0; slot < slot_count; ++slot) slot_begin[slot + 1] += slot_begin[slot];
  std::vector<SourceRef> by_slot(slot_begin.back());
  {
    const std::vector<uint32_t> rank_of_hit = path_ranks(hits);
    std::vector<uint32_t> cursor(slot_begin.begin(), slot_begin.end() - 1);
    for (size_t source = 0; source < slot_of_source.size(); ++source) {
      const uint32_t slot = slot_of_source[source];
      if (slot == NO_SLOT) continue;
      const uint32_t rank = source < hits.size() ? rank_of_hit[source] : NO_RANK;
      by_slot[cursor[slot]++] = SourceRef{rank, static_cast<uint32_t>(source)};
    }
  }
  slot_of_source = std::vector<uint32_t>();

  const auto url_of = [&](const SourceRef& ref) -> const std::string& {
    return signoffs[ref.source - hits.size()].url;
  };
  // Evidence order: files by path, then line; then URLs.
  const auto less = [&](const SourceRef& a, const SourceRef& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == NO_RANK) return url_of(a) < url_of(b);
    return hits[a.source].line < hits[b.source].line;
  };
  const auto same = [&](const SourceRef& a, const SourceRef& b) {
    return !less(a, b) && !less(b, a);
  };

  constexpr size_t AHEAD = 16;
  size_t prefetched = 0;  // positions of `by_slot` asked for so far
  size_t slot = 0;
  for (RequirementTrace& entry : entries) {
    ZANDREL_CHECK(entry.stages.size() == slots.stage_count(), "trace: an entry lacks a stage");
    for (auto& [name, stage] : entry.stages) {
      const auto first = by_slot.begin() + slot_begin[slot];
      auto last = by_slot.begin() + slot_begin[slot + 1];
      // Ask a little ahead for the hits the next slots will read, and, when
      // their paths are to be copied, for those paths once the hits are in.
      const size_t horizon = std::min<size_t>(slot_begin[slot + 1] + AHEAD, by_slot.size());
      for (; prefetched < horizon; ++prefetched) {
        const uint32_t source = by_slot[prefetched].source;
        if (source < hits.size()) __builtin_prefetch(&hits[source]);
        if (takeable.empty() && prefetched >= AHEAD / 2) {
          const uint32_t earlier = by_slot[prefetched - AHEAD / 2].source;
          if (earlier < hits.size()) __builtin_prefetch(hits[earlier].path.data());
        }
      }
      std::sort(first, last, less);
      last = std::unique(first, last, same);
      stage.evidence.reserve(static_cast<size_t>(last - first));
      for (auto it = first; it != last; ++it) {
        if (it->rank == NO_RANK) {
          stage.evidence.emplace_back(ExternalEvidence{url_of(*it)});
        } else if (takeable.empty()) {
          const TagHit& hit = hits[it->source];
          stage.evidence.emplace_back(FileEvidence{hit.path, hit.line});
        } else {
          TagHit& hit = takeable[it->source];
          stage.evidence.emplace_back(FileEvidence{std::move(hit.path), hit.line});
        }
      }
      stage.complete = !stage.evidence.empty();
      ++slot;
    }
  }
}

}  // namespace

std::optional<TraceLimitError> check_trace_limits(const Manifest& manifest) {
  const uint64_t requirements = manifest.requirements.size();
  const uint64_t stages = BUILTIN_STAGES.size() + manifest.custom_stages.size();
  if (requirements <= MAX_TRACE_STAGES / stages) return std::nullopt;
  return TraceLimitError{"manifest_error: too large to trace: " + std::to_string(requirements) +
                         " requirements over " + std::to_string(stages) + " stages make " +
                         std::to_string(requirements * stages) +
                         " requirement stages, more than the " + std::to_string(MAX_TRACE_STAGES) +
                         " a report can hold"};
}

namespace {

// The report of `manifest` and `scan`. `takeable` is empty, or `scan.hits`
// themselves when their paths may be moved into the report.
TraceReport trace(const Manifest& manifest, const ScanResult& scan, std::span<TagHit> takeable) {
  ZANDREL_CHECK(!check_trace_limits(manifest), "trace: the manifest is beyond the trace limits");
  const std::vector<Requirement>& declared = manifest.requirements;
  const std::vector<TagHit>& hits = scan.hits;
  const std::vector<Signoff>& signoffs = manifest.signoffs;
  TraceReport report;
  report.all_stages = all_stages(manifest);

  const IdOrder ids = id_order(declared);
  // Ids in entry order, so that a lookup gives the entry position at once.
  std::vector<std::string_view> ids_by_position;
  ids_by_position.reserve(declared.size());
  for (const size_t i : ids.order) ids_by_position.push_back(declared[i].id);
  const IdIndex entry_of_id(ids_by_position);

  const SlotTable slots(report.all_stages, declared.size());
  lay_out_entries(declared, ids, report);

  // Evidence sources are numbered: tag hits first, then sign-offs. Each one
  // is given its slot once; undeclared ids and stages outside the stage list
  // have none (such evidence never reaches the report).
  ZANDREL_CHECK(hits.size() + signoffs.size() < NO_SLOT, "trace: too much evidence to number");
  const size_t source_count = hits.size() + signoffs.size();
  std::vector<uint32_t> slot_of_source(source_count, NO_SLOT);
  std::vector<uint32_t> undeclared_hits;
  for (size_t h = 0; h < hits.size(); ++h) {
    const std::optional<size_t> at = entry_of_id.find(hits[h].id);
    if (at) {
      slot_of_source[h] = slots.slot(*at, hits[h].stage);
    } else {
      undeclared_hits.push_back(static_cast<uint32_t>(h));
    }
  }
  for (size_t g = 0; g < signoffs.size(); ++g) {
    const std::optional<size_t> at = entry_of_id.find(signoffs[g].requirement);
    ZANDREL_CHECK(at.has_value(), "trace: a sign-off names an undeclared requirement");
    slot_of_source[hits.size() + g] = slots.slot(*at, signoffs[g].stage);
  }

  file_evidence(hits, takeable, signoffs, std::move(slot_of_source), slots, report.requirements);

  // Required stages without evidence, requirement by requirement in
  // manifest order. A required stage with no entry counts as missing. They
  // are counted first and filed second, so that the findings are sized
  // exactly without a list of them on the side.
  const auto is_missing = [&](size_t i, const std::string& stage) {
    const StageMap& stages = report.requirements[ids.position[i]].stages;
    const auto it = stages.find(stage);
    return it == stages.end() || !it->second.complete;
  };
  size_t missing_count = 0;
  for (size_t i = 0; i < declared.size(); ++i) {
    for (const std::string& stage : declared[i].required_stages)
      missing_count += is_missing(i, stage);
  }

  report.findings.reserve(undeclared_hits.size() + scan.parse_errors.size() +
                          scan.scan_errors.size() + missing_count);
  for (const uint32_t h : undeclared_hits)
    report.findings.push_back(undeclared_id_finding(hits[h]));
  for (const TagParseError& error : scan.parse_errors)
    report.findings.push_back(parse_error_finding(error));
  for (const ScanError& error : scan.scan_errors)
    report.findings.push_back(scan_error_finding(error));
  for (size_t i = 0; i < declared.size(); ++i) {
    for (const std::string& stage : declared[i].required_stages) {
      if (is_missing(i, stage))
        report.findings.push_back(missing_stage_finding(declared[i], stage));
    }
  }
  sort_findings(report.findings);
  return report;
}

}  // namespace

TraceReport build_trace(const Manifest& manifest, const ScanResult& scan) {
  return trace(manifest, scan, {});
}

TraceReport build_trace(const Manifest& manifest, ScanResult&& scan) {
  return trace(manifest, scan, scan.hits);
}

}  // namespace zandrel