#include "zandrel/review.h"

#include <algorithm>
#include <tuple>

#include "common/stream_text.h"
#include "review/placement_prompt.h"

namespace zandrel::review {
namespace {

// One tag to review: (stage name, path, line). Tuples of strings compare
// byte-wise, a proper prefix first, then the line numerically.
using Row = std::tuple<std::string, std::string, uint64_t>;

struct Section {
  const RequirementTrace* requirement;
  std::vector<Row> rows;
};

// The file evidence of one requirement, sorted. Sign-offs have no source
// location and make no row.
std::vector<Row> rows_of(const RequirementTrace& requirement) {
  std::vector<Row> rows;
  for (const auto& [stage, trace] : requirement.stages) {
    for (const Evidence& evidence : trace.evidence) {
      if (const auto* file = std::get_if<FileEvidence>(&evidence)) {
        rows.emplace_back(stage, file->path, file->line);
      }
    }
  }
  std::stable_sort(rows.begin(), rows.end());
  return rows;
}

constexpr std::string_view OPENING_TAIL =
    R"( tag placement(s) from a zandrel run. Each row below is one piece of file evidence the scanner found: a requirement, the stage it claims to satisfy, and the location of the tag.

Your job: open each file at the given line, read enough surrounding code to judge intent, and decide whether the tagged code actually serves the named requirement at the named stage. Flag tags that look wrong; abstain when uncertain.

If your runtime supports spawning subagents, consider doing so to parallelize the work — each requirement section below is independent.

## Rubric — `tag-placement`

Emit a finding when:
- the tagged code is not for the named requirement (e.g. `[impl->REQ-LOGIN-001]` sits on a logout helper),
- the stage is wrong for the code (e.g. `[unit->REQ-X]` on production code, or `[impl->REQ-X]` inside a test),
- the tagged code is a stub or `todo!()` that does not implement the claimed behavior,
- the code has drifted away from the requirement title since the tag was placed.

If a tag is borderline or context-dependent, abstain. False positives are more costly than misses here — only flag clear mistakes.

## Tag placements to review

)";

constexpr std::string_view NO_TAGS = "(No file-evidence tags found in scan.)\n\n";

constexpr std::string_view EXTERNAL_NOTE =
    "External (signoff URL) evidence is not in this list — it is a manifest-declared pointer "
    "with no source location to misplace. Verifying the URL itself is out of scope for this "
    "review.\n\n";

constexpr std::string_view LOST_OPENING =
    "## Lost evidence\n\n"
    "This change removes the tags below (the line is the one before the change). Check that "
    "each requirement is still served elsewhere or that dropping its evidence is intended; "
    "report a clear loss as a finding at the old location.\n\n";

constexpr std::string_view CLOSING = R"(## How to report back

For each clear concern, emit one finding:

    {
      "code": "requirement_quality",
      "requirementId": "REQ-...",
      "stage": "doc" | "impl" | "unit" | "int" | "<custom>",
      "path": "src/...",
      "line": 12,
      "criterion": "tag-placement",
      "message": "<short reason>",
      "suggestedAction": "remove" | "move" | "fix-stage" | "rewrite-code" | null
    }

Wrap your response as `{ "findings": [ ... ] }`. Read the files yourself with
your editor tools — this prompt deliberately does not include source snippets.
)";

}  // namespace

std::string placement_prompt(const std::vector<RequirementTrace>& requirements) {
  return placement_prompt(requirements, {});
}

std::string placement_prompt(const std::vector<RequirementTrace>& requirements,
                             const std::vector<TouchedTag>& lost) {
  std::vector<Section> sections;
  uint64_t total = 0;
  for (const RequirementTrace& requirement : requirements) {
    std::vector<Row> rows = rows_of(requirement);
    if (rows.empty()) continue;
    total += rows.size();
    sections.push_back(Section{&requirement, std::move(rows)});
  }

  std::string prompt = "# Tag placement review\n\nYou are reviewing " + std::to_string(total);
  prompt += OPENING_TAIL;
  if (sections.empty()) {
    prompt += NO_TAGS;
  } else {
    for (const Section& section : sections) {
      const std::optional<std::string>& title = section.requirement->title;
      prompt += "### " + stream_text(section.requirement->id) + " \u2014 " +
                (title ? stream_text(*title) : "(no title)") + "\n";
      for (const auto& [stage, path, line] : section.rows) {
        prompt += "- " + stage + "  " + stream_text(path) + ":" + std::to_string(line) + "\n";
      }
      prompt += "\n";
    }
    prompt += EXTERNAL_NOTE;
  }
  if (!lost.empty()) {
    prompt += LOST_OPENING;
    for (const TouchedTag& tag : lost) {
      prompt += "- [" + stream_text(tag.stage) + "->" + stream_text(tag.requirement_id) + "]  " +
                stream_text(tag.path) + ":" + std::to_string(tag.line) + "\n";
    }
    prompt += "\n";
  }
  prompt += CLOSING;
  return prompt;
}

// [impl->ZR-REVIEW-001]
ReviewResult run(const TraceReport& report) {
  ReviewResult result;
  for (const RequirementTrace& requirement : report.requirements) {
    for (const auto& [stage, trace] : requirement.stages) {
      for (const Evidence& evidence : trace.evidence) {
        if (std::holds_alternative<FileEvidence>(evidence)) ++result.placement_count;
      }
    }
  }
  result.agent_prompt = placement_prompt(report.requirements);
  return result;
}

}  // namespace zandrel::review
