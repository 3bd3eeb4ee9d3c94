/*
 * Builds the text of a review prompt from a trace report, and counts the tags such a prompt
 * covers. The prompt functions differ in what they gather: which requirements form the work list,
 * and a ChangeParts with the sections a change adds. build_prompt then lays all of it out in one
 * fixed order, so a new kind of section needs a ChangeParts field and a place there. rows_of is
 * the shared source of tag rows, which keeps their order and selection the same in each part that
 * uses it.
 */
#include "zandrel/review.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "common/stream_text.h"
#include "review/placement_prompt.h"

namespace zandrel::review {
namespace {

// One tag to review: (stage name, path, line, what the test results say of
// its stage). Tuples of strings compare byte-wise, a proper prefix first,
// then the line numerically.
using Row = std::tuple<std::string, std::string, uint64_t, std::string_view>;

// The note a row carries when test results were bound to its stage.
std::string_view verdict_note(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "  (its tests passed)";
    case Verdict::Failed:
      return "  (its tests failed)";
    case Verdict::NotRun:
      return "  (its tests did not run)";
    case Verdict::NoResult:
      return "  (no test result binds to it)";
    case Verdict::None:
      break;
  }
  return "";
}

// One requirement's block in the prompt. `requirement` points into the vector given to
// build_prompt, so a Section must not outlive it, and `rows` has at least one entry since
// build_prompt skips requirements without rows.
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
        rows.emplace_back(stage, file->path, file->line, verdict_note(trace.verdict));
      }
    }
  }
  std::stable_sort(rows.begin(), rows.end());
  return rows;
}

// Starts with a space because build_prompt writes the count right before it: 3 rows give "You are
// reviewing 3 tag placement(s)".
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

constexpr std::string_view CHANGED_OPENING =
    "## Requirements this change adds or retitles\n\n"
    "The sections above list every tag of these requirements, not only the tags on changed "
    "lines: judge each against the title as it stands now (a retitled requirement's tags were "
    "placed for its old title).\n\n";

// Ends in a single newline, unlike the other openings, so the list follows its sentence directly.
constexpr std::string_view GAPS_OPENING =
    "After this change, these requirements have no evidence at all (no tag and no sign-off) at "
    "a stage they require; each is a clear loss unless the requirement no longer needs that "
    "stage:\n";

constexpr std::string_view REWORDED_OPENING =
    "## Reworded requirements: suspect evidence\n\n"
    "The wording of these requirements has changed since their evidence was placed or last "
    "confirmed, so every site below is suspect. For each one, open the file and judge whether "
    "the code, test or document there still serves the requirement as it is worded now; report "
    "a site that no longer does as a finding with the criterion \"suspect-evidence\". Once its "
    "sites are judged, `zandrel ack ID` confirms a requirement.\n\n";

// What a change adds to the placement prompt; empty for the prompt of a
// whole report.
struct ChangeParts {
  // Each entry carries its own newline, as build_prompt joins them with nothing between.
  std::vector<std::string> changed = {};  // lines of the "adds or retitles" section
  // Borrowed from the caller for the length of the build_prompt call; null and empty both mean no
  // section.
  const std::vector<TouchedTag>* lost = nullptr;
  // Printed inside the lost section, so gaps with no lost tags never show.
  std::vector<EvidenceGap> gaps = {};
  std::string reworded = {};  // the "Reworded requirements" section, when there is one
};

// A wording's title and text on one line, quoted, white space runs single.
std::string wording_text(const Wording& wording) {
  // A missing title is handled as an empty one, while missing text leaves its half out altogether.
  std::string text = "title \"" + stream_text(canonical_field(wording.title.value_or(""))) + "\"";
  if (wording.text) text += "; text \"" + stream_text(canonical_field(*wording.text)) + "\"";
  return text;
}

// The "Reworded requirements" section: each reworded requirement with its
// wording now (and before, when known) and every tag of `report` standing
// at one of its suspect sites. Empty when nothing is reworded.
std::string reworded_section(const TraceReport& report, const std::vector<Reword>& reworded) {
  if (reworded.empty()) return {};
  // The keys view the ids inside `report`, and emplace keeps the first requirement if an id
  // repeats.
  std::map<std::string_view, const RequirementTrace*> traces;
  for (const RequirementTrace& entry : report.requirements) traces.emplace(entry.id, &entry);
  std::string out(REWORDED_OPENING);
  for (const Reword& reword : reworded) {
    out += "### " + stream_text(reword.id) + "\n";
    out += "- now: " + wording_text(reword.after) + "\n";
    if (reword.before) out += "- before: " + wording_text(*reword.before) + "\n";
    const auto trace = traces.find(reword.id);
    // A reworded requirement that `report` lacks still gets its wording lines, only no suspect
    // sites.
    if (trace != traces.end()) {
      for (const auto& [stage, path, line, note] : rows_of(*trace->second)) {
        if (!std::binary_search(reword.sites.begin(), reword.sites.end(), LockSite{path, stage})) {
          continue;
        }
        out += "- suspect: " + stage + "  " + stream_text(path) + ":" + std::to_string(line) + "\n";
      }
    }
    out += "\n";
  }
  return out;
}

// A requirement's title as the prompt shows it.
std::string title_text(const std::optional<std::string>& title) {
  return title ? stream_text(*title) : "(no title)";
}

std::string build_prompt(const std::vector<RequirementTrace>& requirements,
                         const ChangeParts& change) {
  // Rows are gathered before any text is written because the total stands in the first sentence.
  // Requirements without rows get no heading and add nothing to the total.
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
      prompt += "### " + stream_text(section.requirement->id) + " \u2014 " +
                title_text(section.requirement->title) + "\n";
      for (const auto& [stage, path, line, note] : section.rows) {
        prompt += "- " + stage + "  " + stream_text(path) + ":" + std::to_string(line);
        prompt += note;
        prompt += "\n";
      }
      prompt += "\n";
    }
    // Follows a list of rows only; with no sections, NO_TAGS stands alone.
    prompt += EXTERNAL_NOTE;
  }
  if (!change.changed.empty()) {
    prompt += CHANGED_OPENING;
    for (const std::string& line : change.changed) prompt += line;
    prompt += "\n";
  }
  if (change.lost != nullptr && !change.lost->empty()) {
    prompt += LOST_OPENING;
    for (const TouchedTag& tag : *change.lost) {
      prompt += "- [" + stream_text(tag.stage) + "->" + stream_text(tag.requirement_id) + "]  " +
                stream_text(tag.path) + ":" + std::to_string(tag.line) + "\n";
    }
    prompt += "\n";
    if (!change.gaps.empty()) {
      prompt += GAPS_OPENING;
      for (const EvidenceGap& gap : change.gaps) {
        prompt += "- " + stream_text(gap.requirement_id) + ": " + stream_text(gap.stage) + "\n";
      }
      prompt += "\n";
    }
  }
  // Already finished text with its own heading and trailing blank line, or empty, so it is
  // appended without a check.
  prompt += change.reworded;
  prompt += CLOSING;
  return prompt;
}

}  // namespace

std::string placement_prompt(const std::vector<RequirementTrace>& requirements) {
  return build_prompt(requirements, {});
}

std::string placement_prompt(const std::vector<RequirementTrace>& requirements,
                             const std::vector<TouchedTag>& lost) {
  return build_prompt(requirements, ChangeParts{.lost = &lost});
}

std::string change_prompt(const TraceReport& report, const ChangeSet& set) {
  // `work` must match report.requirements entry for entry, since the loop below writes work[i] for
  // report.requirements[i]. An entry that has no file evidence left is dropped later by
  // build_prompt.
  std::vector<RequirementTrace> work = keep_touched(report, set.touched);
  ChangeParts parts{.lost = &set.removed_tags, .gaps = evidence_gaps(report, set.removed_tags)};
  if (set.requirement_changes) {
    // Each changed id to its old title; none for an added requirement.
    std::map<std::string_view, std::optional<std::string_view>> changed;
    // Added ids go in first and emplace does not overwrite, so an id in both lists is shown as
    // added.
    for (const std::string& id : set.requirement_changes->added) changed.emplace(id, std::nullopt);
    for (const Retitle& retitle : set.requirement_changes->retitled) {
      changed.emplace(retitle.id, retitle.from);
    }
    // Walking the report rather than `changed` gives the lines report order and passes over ids
    // the report does not have.
    for (size_t i = 0; i < report.requirements.size(); ++i) {
      const RequirementTrace& entry = report.requirements[i];
      const auto found = changed.find(entry.id);
      if (found == changed.end()) continue;
      work[i] = entry;  // every tag, not only those on changed lines
      std::string line = "- " + stream_text(entry.id) + " \u2014 " + title_text(entry.title);
      // An old title that is present but empty still means retitled, and prints "(no title)"; only
      // nullopt means added.
      if (found->second) {
        line += " (retitled from: " +
                (found->second->empty() ? "(no title)" : stream_text(*found->second));
      } else {
        line += " (added";
      }
      // Closes the parenthesis opened in either branch: a retitled requirement without tags ends
      // in "(retitled from: Sign in; no file-evidence tags)", an added one with tags in "(added)".
      line += rows_of(entry).empty() ? "; no file-evidence tags)\n" : ")\n";
      parts.changed.push_back(std::move(line));
    }
  }
  // Uses the whole report, not `work`, so suspect tags on untouched lines are found too.
  parts.reworded = reworded_section(report, set.reworded);
  return build_prompt(work, parts);
}

std::string review_prompt(const TraceReport& report, const std::vector<Reword>& reworded) {
  // `lost` stays null here, so neither lost evidence nor gaps can appear.
  return build_prompt(report.requirements,
                      ChangeParts{.reworded = reworded_section(report, reworded)});
}

// [impl->ZR-REVIEW-001]
ReviewResult run(const TraceReport& report) {
  ReviewResult result;
  for (const RequirementTrace& requirement : report.requirements) {
    for (const auto& [stage, trace] : requirement.stages) {
      for (const Evidence& evidence : trace.evidence) {
        // Matches the total build_prompt prints for the same requirements, because rows_of makes
        // one row for each FileEvidence; a filter added to one must go into the other.
        if (std::holds_alternative<FileEvidence>(evidence)) ++result.placement_count;
      }
    }
  }
  result.agent_prompt = placement_prompt(report.requirements);
  return result;
}

}  // namespace zandrel::review
