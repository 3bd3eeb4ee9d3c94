// Builds a manifest and a scan from arbitrary bytes (within what validation
// guarantees: unique ids, sign-offs for declared requirements and known
// stages), traces them and renders every entry, then checks what must hold
// for any input: the orders of the report, completeness, one finding per
// missing stage, and a JSON document that parses back to the same counts
// and texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "output/output.h"
#include "zandrel/check.h"
#include "zandrel/trace.h"

namespace {

using namespace zandrel;

// The pool is small so that draws repeat: several hits can share one id, and a hit can name an id
// the manifest does not declare. "REQ-A" is a prefix of three other ids, which puts near-equal
// strings through the id order.
const char* const IDS[] = {"REQ-A-001", "REQ-B-001", "REQ-A", "REQ-AB-1", "REQ-Z-999", "REQ-0"};
// "zz" must stay last. Required stages and sign-offs draw from one name fewer than the array
// holds, so only a scan hit can carry it. `decode` declares "audit" and "qc" as custom stages only
// on some inputs.
const char* const STAGES[] = {"doc", "impl", "unit", "int", "qc", "audit", "zz"};

// `count` must be at least 1, since 0 would wrap `count - 1` to the largest size_t. The range
// includes both ends, so six names give indexes 0 to 5.
std::string pick(FuzzedDataProvider& in, const char* const* names, size_t count) {
  return names[in.ConsumeIntegralInRange<size_t>(0, count - 1)];
}

struct Input {
  Manifest manifest;
  ScanResult scan;
  // Cleared by the first free text that is not UTF-8 and never set again; it decides whether the
  // JSON document can be read back.
  bool all_utf8 = true;
};

// Each draw depends on those before it, so reordering or adding one changes what a saved corpus
// input means. Once the bytes run out, numbers come out as their lower bound and booleans as
// false, so decoding always ends; empty input gives an empty manifest and scan.
Input decode(FuzzedDataProvider& in) {
  Input input;
  Manifest& m = input.manifest;
  // All free text has to come through here, or `all_utf8` could stay true for an input the JSON
  // reader refuses.
  const auto text = [&](size_t max) {
    std::string t = in.ConsumeRandomLengthString(max);
    if (!is_valid_utf8(t)) input.all_utf8 = false;
    return t;
  };
  if (in.ConsumeBool()) m.custom_stages.push_back({"audit", std::nullopt});
  if (in.ConsumeBool()) m.custom_stages.push_back({"qc", std::nullopt});
  const StageSet stages = stage_set(m.custom_stages);

  std::set<std::string> ids;
  const size_t requirement_count = in.ConsumeIntegralInRange<size_t>(0, 6);
  for (size_t i = 0; i < requirement_count; ++i) {
    std::string id = pick(in, IDS, std::size(IDS));
    // A repeated id is dropped before its other fields are drawn, so the manifest may hold fewer
    // than `requirement_count` entries: REQ-A, REQ-A, REQ-0 gives two.
    if (!ids.insert(id).second) continue;  // ids are unique in a valid manifest
    Requirement r;
    r.id = id;
    if (in.ConsumeBool()) r.title = text(24);
    if (in.ConsumeBool()) r.req_type = in.ConsumeBool() ? "FR" : "NFR";
    const size_t stage_count = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t s = 0; s < stage_count; ++s) {
      const std::string stage = pick(in, STAGES, std::size(STAGES) - 1);
      // An unknown stage is dropped, but a known one drawn twice is kept twice.
      if (stages.count(stage)) r.required_stages.push_back(stage);
    }
    // The cast is unchecked, so the range must stay within the values of `Priority`.
    r.priority = static_cast<Priority>(in.ConsumeIntegralInRange<int>(0, 2));
    m.requirements.push_back(std::move(r));
  }
  // With no requirements there is nothing to sign off, and `size() - 1` below would wrap.
  const size_t signoff_count = m.requirements.empty() ? 0 : in.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t g = 0; g < signoff_count; ++g) {
    const Requirement& r =
        m.requirements[in.ConsumeIntegralInRange<size_t>(0, m.requirements.size() - 1)];
    const std::string stage = pick(in, STAGES, std::size(STAGES) - 1);
    if (stages.count(stage)) m.signoffs.push_back({r.id, stage, text(16)});
  }
  const size_t hit_count = in.ConsumeIntegralInRange<size_t>(0, 12);
  for (size_t h = 0; h < hit_count; ++h) {
    // A braced list is evaluated left to right, which fixes the order of these draws. Lines run
    // only from 1 to 5, so that hits often share a place or differ in one field.
    input.scan.hits.push_back({pick(in, STAGES, std::size(STAGES)), pick(in, IDS, std::size(IDS)),
                               text(12), in.ConsumeIntegralInRange<uint64_t>(1, 5)});
  }
  const size_t error_count = in.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t e = 0; e < error_count; ++e) {
    if (in.ConsumeBool()) {
      // The line takes the full 64-bit range, 0 and the maximum included.
      input.scan.parse_errors.push_back({text(8), in.ConsumeIntegral<uint64_t>()});
    } else {
      input.scan.scan_errors.push_back({text(8), text(16)});
    }
  }
  return input;
}

void check_report(const Manifest& manifest, const TraceReport& report) {
  ZANDREL_CHECK(report.requirements.size() == manifest.requirements.size(),
                "one entry per requirement");
  ZANDREL_CHECK(std::is_sorted(report.requirements.begin(), report.requirements.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }),
                "entries not in id order");
  // Neighbours that compare equal pass; only a pair in the wrong order fails.
  ZANDREL_CHECK(std::is_sorted(report.findings.begin(), report.findings.end(), finding_less),
                "findings not in finding order");
  size_t missing = 0;
  for (const RequirementTrace& entry : report.requirements) {
    ZANDREL_CHECK(entry.stages.size() == report.all_stages.size(), "an entry lacks a stage");
    for (const auto& [name, stage] : entry.stages) {
      ZANDREL_CHECK(stage.complete == !stage.evidence.empty(), "complete disagrees with evidence");
      // The search looks for a neighbour pair that is not strictly ascending, so reaching the end
      // means there is none. Equal neighbours fail too, which rules out duplicate evidence; lists
      // of zero or one item pass.
      ZANDREL_CHECK(std::adjacent_find(stage.evidence.begin(), stage.evidence.end(),
                                       [](const Evidence& a, const Evidence& b) {
                                         return !(a < b);
                                       }) == stage.evidence.end(),
                    "evidence not strictly in evidence order");
    }
    for (const std::string& required : entry.required_stages) {
      const auto it = entry.stages.find(required);
      // A required stage the entry does not list counts as missing, just like one without
      // evidence. An entry requiring doc and unit with evidence for doc alone adds 1.
      if (it == entry.stages.end() || !it->second.complete) ++missing;
    }
  }
  // Only the totals are compared, not which requirement or stage each finding names.
  const size_t missing_findings = static_cast<size_t>(
      std::count_if(report.findings.begin(), report.findings.end(),
                    [](const Finding& f) { return f.code == CODE_MISSING_STAGE; }));
  ZANDREL_CHECK(missing == missing_findings, "missing-stage findings do not match the entries");
}

void check_document(const TraceReport& report, const std::string& document) {
  // Malformed JSON makes `parse` throw, and nothing here catches it, so the run ends as a failure.
  const nlohmann::json doc = nlohmann::json::parse(document);
  const TraceSummary summary = report.summary();
  ZANDREL_CHECK(doc["schemaVersion"] == 1, "schema version");
  ZANDREL_CHECK(doc["summary"]["requirementCount"] == summary.requirement_count,
                "requirement count");
  ZANDREL_CHECK(doc["summary"]["completeCount"] == summary.complete_count, "complete count");
  ZANDREL_CHECK(doc["summary"]["findingCount"] == report.findings.size(), "finding count");
  // This has to precede the loop, which indexes the array by the report's count: `operator[]` on a
  // const array does not check its bounds.
  ZANDREL_CHECK(doc["requirements"].size() == report.requirements.size(), "requirement objects");
  for (size_t i = 0; i < report.requirements.size(); ++i) {
    const RequirementTrace& entry = report.requirements[i];
    const nlohmann::json& r = doc["requirements"][i];
    ZANDREL_CHECK(r["id"] == entry.id, "id does not round-trip");
    // An absent title must leave the key out; a null value would still count as contained.
    ZANDREL_CHECK(r.contains("title") == entry.title.has_value(), "title present or absent");
    if (entry.title) ZANDREL_CHECK(r["title"] == *entry.title, "title does not round-trip");
  }
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& f = report.findings[i];
    const nlohmann::json& j = doc["findings"][i];
    ZANDREL_CHECK(j["message"] == f.message, "message does not round-trip");
    ZANDREL_CHECK(j.contains("path") == f.path.has_value(), "path present or absent");
    ZANDREL_CHECK(j.contains("line") == f.line.has_value(), "line present or absent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Input input = decode(in);
  const TraceReport report = build_trace(input.manifest, input.scan);
  check_report(input.manifest, report);

  // These point into `report`, which must outlive them unchanged. They keep its order, which
  // `check_document` relies on when it pairs entries by index.
  std::vector<const RequirementTrace*> entries;
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  const std::string document = render_json(report, entries);
  // The JSON reader refuses what is not UTF-8; the writer copies bytes as
  // they are, so only UTF-8 inputs can be read back.
  if (input.all_utf8) check_document(report, document);

  for (const RequirementTrace& entry : report.requirements) {
    std::vector<const Finding*> own;
    for (const Finding& f : report.findings) {
      // A finding without a requirement id equals no entry's id, so it reaches no block.
      if (f.requirement_id == entry.id) own.push_back(&f);
    }
    // Text blocks are rendered for input that is not UTF-8 as well, since this check looks only at
    // the final byte.
    const std::string block = render_requirement_text(entry, own, report.all_stages);
    ZANDREL_CHECK(!block.empty() && block.back() == '\n', "block does not end with a line feed");
  }
  return 0;
}
