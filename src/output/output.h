// Renderings of a trace report: the JSON document (schema version 1) and the
// human-readable block of one requirement.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "output/json_writer.h"
#include "zandrel/trace.h"

namespace zandrel {

// The JSON document of `report` with the chosen entries in the given order
// and all of the report's findings. The counts always describe the whole
// report. No trailing line break. Cannot fail.
std::string render_json(const TraceReport& report,
                        const std::vector<const RequirementTrace*>& requirements);

// Writes the document `render_json` returns to `sink` in pieces as it is
// written, never holding it whole. Cannot fail.
void write_json(const TraceReport& report, const std::vector<const RequirementTrace*>& requirements,
                const TextSink& sink);

// As `render_json`, with the given findings (in the given order) in place of
// the report's; "findingCount" counts the findings given. Cannot fail.
std::string render_json_with_findings(const TraceReport& report,
                                      const std::vector<const RequirementTrace*>& requirements,
                                      const std::vector<const Finding*>& findings);

// Requirement type name to the number of entries of that type; untyped
// entries are not counted.
std::map<std::string, uint64_t> counts_by_type(const std::vector<RequirementTrace>& requirements);

// The text block of one requirement: heading, required stages, one line per
// stage of `stage_order` with its evidence, then the given findings, each
// marked new (see `finding_text`) when its flag in `new_flags` is true
// (one flag per finding, or none at all). A stage an active waiver makes
// complete is marked [WV]; a stage with an entry in `waivers` (the entry's
// part of the waiver register) has a line telling the waiver. Every line
// ends with a line feed. Cannot fail.
std::string render_requirement_text(const RequirementTrace& entry,
                                    const std::vector<const Finding*>& findings,
                                    const std::vector<std::string>& stage_order,
                                    const std::vector<bool>& new_flags = {},
                                    std::span<const StageWaiver> waivers = {});

// The waiver register entries of the requirement `id`: a range of
// `report.waivers`, empty when none names it. Cannot fail.
std::span<const StageWaiver> waivers_of(const TraceReport& report, std::string_view id);

// "not-applicable — {reason} (approved by {approver}, expires {date}, {url})":
// a waiver as one line of text, the expiry and URL only when given. Cannot
// fail.
std::string waiver_text(const StageWaiver& waiver);

// Writes one finding as the object the JSON document uses for it: "code",
// "severity" (its label), then "requirementId", "stage", "criterion", "path",
// "line" and "suggestedRevision" when present, then "message". Absent members
// are left out, never written as null. `writer` must be at a value position
// (in an array, or after a key). Cannot fail.
void write_finding_json(JsonWriter& writer, const Finding& finding);

// One finding as the text block prints it (without indentation or line
// feed), e.g. "[must] missing_stage REQ-A-001 stage=impl — Requirement ...";
// a finding new since a baseline reads "[must] (new) missing_stage ...".
// Cannot fail.
std::string finding_text(const Finding& finding, bool is_new = false);

}  // namespace zandrel
