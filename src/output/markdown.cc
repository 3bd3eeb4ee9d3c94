#include "output/markdown.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/text.h"
#include "output/report_facts.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

// Bounds that keep the summary readable and its size limited. Every text
// from the repository is cut to MAX_FIELD_CHARS characters, so one line is
// a few kilobytes at most; each section also stops once its lines would pass
// its byte budget. The headings, the verdict and the "and N more" lines fit
// in FRAME_BUDGET.
constexpr size_t MAX_FIELD_CHARS = 200;
constexpr size_t MAX_TABLE_ROWS = 50;
constexpr size_t MAX_LIST_ITEMS = 100;
constexpr size_t MAX_STAGES_PER_ITEM = 20;
constexpr size_t TABLE_BUDGET = 64 * 1024;
constexpr size_t LIST_BUDGET = 400 * 1024;
constexpr size_t FRAME_BUDGET = 32 * 1024;
constexpr size_t WAIVER_BUDGET = 16 * 1024;
static_assert(2 * TABLE_BUDGET + 2 * LIST_BUDGET + FRAME_BUDGET + WAIVER_BUDGET <=
              MARKDOWN_MAX_BYTES);

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr std::string_view EM_DASH = "\u2014";
constexpr std::string_view DASH = " \u2014 ";

// Placed in a text, U+200B keeps what a renderer would link from matching,
// and changes nothing a reader sees.
constexpr std::string_view ZERO_WIDTH_SPACE = "\u200B";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when text[i] is where GitHub's and GitLab's renderers (the
// autolinks of GitHub Flavored Markdown) would start or anchor a link: the
// ":" of "scheme://", the "." of "www." (any case), or an "@" right after a
// character other than a space, where an e-mail address or a "mailto:" or
// "xmpp:" link ends its name. A U+200B before it breaks the match, since
// each rule wants those characters side by side. A backslash or an entity
// is not enough everywhere: some renderers (GitLab's among them) join the
// text back together before they look for links.
bool opens_autolink(std::string_view text, size_t i) {
  switch (text[i]) {
    case ':':
      return i > 0 && is_ascii_letter(text[i - 1]) && text.substr(i + 1).starts_with("//");
    case '.': {
      if (i < 3) return false;
      for (size_t k = i - 3; k < i; ++k) {
        if (text[k] != 'w' && text[k] != 'W') return false;
      }
      return true;
    }
    case '@':
      return i > 0 && text[i - 1] != ' ' && text[i - 1] != '\t' && text[i - 1] != '\n' &&
             text[i - 1] != '\r';
    default:
      return false;
  }
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` escaped, cut to MAX_FIELD_CHARS characters with an ellipsis.
std::string shown(std::string_view text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    if (chars == MAX_FIELD_CHARS) return markdown_escape(text.substr(0, i)) + std::string(ELLIPSIS);
    ++chars;
  }
  return markdown_escape(text);
}

std::string plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Rounded down to a tenth, so that only a full count shows 100.0%.
std::string percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return std::string(EM_DASH);
  const uint64_t tenths = part * 1000 / whole;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// Appends the lines `line(0)` .. `line(count - 1)` while there are at most
// `max_lines` of them and they fit in `budget` bytes; when some are left
// out, appends `more(left_out)` instead.
void append_bounded(std::string& out, size_t count, size_t max_lines, size_t budget,
                    const std::function<std::string(size_t)>& line,
                    const std::function<std::string(size_t)>& more) {
  size_t used = 0;
  size_t written = 0;
  while (written < count && written < max_lines) {
    std::string text = line(written);
    if (used + text.size() > budget) break;
    used += text.size();
    out += text;
    ++written;
  }
  if (written < count) out += more(count - written);
}

std::string list_more(size_t left_out) { return "- and " + std::to_string(left_out) + " more\n"; }
std::string table_more(size_t left_out) { return "\nand " + std::to_string(left_out) + " more\n"; }

struct Coverage {
  uint64_t required = 0;
  uint64_t covered = 0;
  uint64_t waived = 0;  // complete by an active waiver, so not covered
};

void append_stage_table(std::string& out, const TraceReport& report) {
  std::unordered_map<std::string_view, Coverage> by_stage;
  for (const RequirementTrace& entry : report.requirements) {
    std::unordered_set<std::string_view> seen;
    for (const std::string& stage : entry.required_stages) {
      if (!seen.insert(stage).second) continue;
      Coverage& coverage = by_stage[stage];
      ++coverage.required;
      const auto it = entry.stages.find(stage);
      if (it == entry.stages.end() || !it->second.complete) continue;
      ++(it->second.waiver == WaiverStatus::Active ? coverage.waived : coverage.covered);
    }
  }
  // A Waived column only for a manifest with waivers.
  const bool waivers = !report.waivers.empty();
  out += waivers ? "### Coverage by stage\n\n| Stage | Required | Covered | Waived | Percent |\n"
                   "|:--|--:|--:|--:|--:|\n"
                 : "### Coverage by stage\n\n| Stage | Required | Covered | Percent |\n"
                   "|:--|--:|--:|--:|\n";
  append_bounded(
      out, report.all_stages.size(), MAX_TABLE_ROWS, TABLE_BUDGET,
      [&](size_t i) {
        const std::string& stage = report.all_stages[i];
        const auto it = by_stage.find(stage);
        const Coverage coverage = it == by_stage.end() ? Coverage{} : it->second;
        return "| " + shown(stage) + " | " + std::to_string(coverage.required) + " | " +
               std::to_string(coverage.covered) + " | " +
               (waivers ? std::to_string(coverage.waived) + " | " : std::string()) +
               percent(coverage.covered, coverage.required) + " |\n";
      },
      table_more);
  out += '\n';
}

// The waiver register, only for a manifest with waivers: every stage a
// waiver names, expired and stale ones first, then active, then unneeded.
void append_waivers(std::string& out, const TraceReport& report) {
  if (report.waivers.empty()) return;
  std::vector<const StageWaiver*> rows;
  for (const WaiverStatus status :
       {WaiverStatus::Expired, WaiverStatus::Stale, WaiverStatus::Active, WaiverStatus::Unneeded}) {
    for (const StageWaiver& waiver : report.waivers) {
      if (waiver.status == status) rows.push_back(&waiver);
    }
  }
  out += "### Waivers\n\n";
  append_bounded(
      out, rows.size(), MAX_LIST_ITEMS, WAIVER_BUDGET,
      [&](size_t i) {
        const StageWaiver& waiver = *rows[i];
        std::string line = "- **" + std::string(waiver_status_name(waiver.status)) + "** " +
                           shown(waiver.requirement_id) + " stage=" + shown(waiver.stage) +
                           std::string(DASH) + shown(label(waiver.category)) + std::string(DASH) +
                           shown(waiver.reason) + " (approved by " + shown(waiver.approved_by);
        if (waiver.expires) line += ", expires " + calendar_date_text(*waiver.expires);
        if (waiver.url) line += ", " + shown(*waiver.url);
        return line + ")\n";
      },
      list_more);
  out += '\n';
}

// Omitted when no requirement has a type.
void append_type_table(std::string& out, const TraceReport& report) {
  std::map<std::string_view, Coverage> by_type;
  Coverage untyped;
  for (const RequirementTrace& entry : report.requirements) {
    Coverage& coverage = entry.req_type ? by_type[*entry.req_type] : untyped;
    ++coverage.required;
    if (entry.is_complete()) ++coverage.covered;
  }
  if (by_type.empty()) return;
  std::vector<std::pair<std::string, Coverage>> rows;
  rows.reserve(by_type.size() + 1);
  for (const auto& [name, coverage] : by_type) rows.emplace_back(shown(name), coverage);
  if (untyped.required > 0) rows.emplace_back("(no type)", untyped);
  out +=
      "### Coverage by type\n\n| Type | Requirements | Complete | Percent |\n|:--|--:|--:|--:|\n";
  append_bounded(
      out, rows.size(), MAX_TABLE_ROWS, TABLE_BUDGET,
      [&](size_t i) {
        const auto& [name, coverage] = rows[i];
        return "| " + name + " | " + std::to_string(coverage.required) + " | " +
               std::to_string(coverage.covered) + " | " +
               percent(coverage.covered, coverage.required) + " |\n";
      },
      table_more);
  out += '\n';
}

// What the lists below the tables show, split from the report: incomplete
// entries, and the findings that are not one of their missing stages.
struct Lists {
  struct Incomplete {
    const RequirementTrace* entry;
    std::vector<std::string_view> missing;
    std::vector<std::string_view> doubted;  // evidence a lock holds in doubt
    Priority priority;
    bool is_new;
  };
  struct Other {
    const Finding* finding;
    bool is_new;
  };
  std::vector<Incomplete> incomplete;
  std::vector<Other> others;
};

// A missing-stage finding is shown by its entry's line when its entry is
// incomplete for that very stage; that line says "new" when any such finding
// is new. Both lists are ordered new first (in a baseline run), then by
// priority or severity, most important first, then in report order.
Lists split_lists(const ReportContext& context) {
  const TraceReport& report = context.report;
  std::unordered_map<std::string_view, Priority> priorities;
  for (const Requirement& requirement : context.manifest.requirements) {
    priorities.emplace(requirement.id, requirement.priority);
  }
  Lists lists;
  // "{id}\0{stage}" of every missing stage to its entry's item.
  auto key = [](std::string_view id, std::string_view stage) {
    return std::string(id).append(1, '\0').append(stage);
  };
  std::unordered_map<std::string, size_t> missing_index;
  for (const RequirementTrace& entry : report.requirements) {
    std::vector<std::string_view> missing = missing_stages(entry);
    std::vector<std::string_view> doubted =
        report.lock_compared ? doubted_stages(entry) : std::vector<std::string_view>();
    if (missing.empty() && doubted.empty()) continue;
    for (std::string_view stage : missing)
      missing_index.emplace(key(entry.id, stage), lists.incomplete.size());
    const auto priority = priorities.find(entry.id);
    lists.incomplete.push_back({&entry, std::move(missing), std::move(doubted),
                                priority == priorities.end() ? Priority::Must : priority->second,
                                false});
  }
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& finding = report.findings[i];
    const bool is_new = context.new_findings && (*context.new_findings)[i];
    if (finding.code == CODE_MISSING_STAGE && finding.requirement_id && finding.stage) {
      const auto it = missing_index.find(key(*finding.requirement_id, *finding.stage));
      if (it != missing_index.end()) {
        Lists::Incomplete& item = lists.incomplete[it->second];
        item.is_new = item.is_new || is_new;
        continue;
      }
    }
    lists.others.push_back({&finding, is_new});
  }
  std::stable_sort(lists.incomplete.begin(), lists.incomplete.end(),
                   [](const auto& a, const auto& b) {
                     return std::pair(a.is_new, a.priority) > std::pair(b.is_new, b.priority);
                   });
  std::stable_sort(lists.others.begin(), lists.others.end(), [](const auto& a, const auto& b) {
    return std::pair(a.is_new, a.finding->severity) > std::pair(b.is_new, b.finding->severity);
  });
  return lists;
}

std::string severity_mark(Priority priority, bool is_new) {
  std::string mark = "**" + std::string(label(priority)) + "**";
  if (is_new) mark += " (new)";
  return mark;
}

std::string incomplete_line(const Lists::Incomplete& item) {
  std::string line = "- " + severity_mark(item.priority, item.is_new) + " " + shown(item.entry->id);
  if (item.entry->title) line += std::string(DASH) + shown(*item.entry->title);
  const auto append_stages = [&line](const std::vector<std::string_view>& stages) {
    const size_t shown_count = std::min(stages.size(), MAX_STAGES_PER_ITEM);
    for (size_t i = 0; i < shown_count; ++i) {
      if (i > 0) line += ", ";
      line += shown(stages[i]);
    }
    if (shown_count < stages.size()) {
      line += ", and " + std::to_string(stages.size() - shown_count) + " more";
    }
  };
  if (!item.missing.empty()) {
    line += ": missing ";
    append_stages(item.missing);
  }
  if (!item.doubted.empty()) {
    line += item.missing.empty() ? ": " : "; ";
    line += "evidence in doubt (reworded) for ";
    append_stages(item.doubted);
  }
  if (item.entry->text) {
    // The statement on one quoted line under the item, its white space
    // runs as single spaces.
    std::string text;
    for (const std::string_view word : split_white_space(*item.entry->text)) {
      text += (text.empty() ? "" : " ") + std::string(word);
    }
    if (!text.empty()) line += "\n  > " + shown(text);
  }
  line += '\n';
  return line;
}

std::string finding_line(const Lists::Other& item) {
  const Finding& finding = *item.finding;
  std::string line =
      "- " + severity_mark(finding.severity, item.is_new) + " " + shown(finding.code);
  if (finding.requirement_id) line += " " + shown(*finding.requirement_id);
  if (finding.criterion) line += " criterion=" + shown(*finding.criterion);
  if (finding.stage) line += " stage=" + shown(*finding.stage);
  if (finding.path) {
    line += " " + shown(*finding.path);
    if (finding.line) line += ":" + std::to_string(*finding.line);
  }
  line += std::string(DASH) + shown(finding.message) + "\n";
  return line;
}

std::string verdict(const ReportContext& context) {
  const TraceSummary summary = context.report.summary();
  const bool any_must = std::any_of(context.report.findings.begin(), context.report.findings.end(),
                                    [](const Finding& f) { return f.severity == Priority::Must; });
  std::string line;
  if (context.verdict) {
    switch (*context.verdict) {
      case GateVerdict::Pass:
        line = "\u2705 **Pass: ";
        break;
      case GateVerdict::Fail:
        line = "\u274C **Fail: ";
        break;
      case GateVerdict::ReportOnly:
        line = "\u2139\uFE0F **Report only: ";
        break;
    }
  } else {
    if (summary.finding_count == 0 && summary.incomplete_count == 0) {
      line = "\u2705";
    } else {
      line = any_must ? "\u274C" : "\u26A0\uFE0F";
    }
    line += " **";
  }
  if (summary.requirement_count == 0) {
    line += "No requirements declared";
  } else {
    line += std::to_string(summary.complete_count) + " of " +
            plural(summary.requirement_count, "requirement", "requirements") + " complete";
  }
  if (!context.report.waivers.empty()) {
    line += " (" + plural(summary.waived_count, "stage", "stages") + " waived)";
  }
  line += "; ";
  if (summary.finding_count == 0) {
    line += "no findings";
  } else {
    line += plural(summary.finding_count, "finding", "findings");
  }
  if (context.new_findings) {
    const auto fresh = std::count(context.new_findings->begin(), context.new_findings->end(), true);
    line += ", " + std::to_string(fresh) + " new since the baseline";
  }
  line += ".**\n\n";
  return line;
}

}  // namespace

std::string markdown_escape(std::string_view text) {
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = lossy_utf8(text);
    text = repaired;
  }
  static constexpr std::string_view SIGNIFICANT = "\\`*_[]<>&|~$#";
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const Utf8Char character = utf8_char_at(text, i);  // well-formed: repaired above
      const char32_t code_point = character.code_point;
      if (code_point == 0x2028 || code_point == 0x2029) {
        out += ' ';
      } else if (code_point <= 0x9f || is_bidi_control(code_point)) {
        out += REPLACEMENT_CHARACTER;
      } else {
        out.append(text.substr(i, character.length));
      }
      i += character.length;
      continue;
    }
    if (opens_autolink(text, i)) out += ZERO_WIDTH_SPACE;
    if (SIGNIFICANT.find(c) != std::string_view::npos) {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      out += REPLACEMENT_CHARACTER;
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

// [impl->ZR-FORMAT-MARKDOWN-001]
std::string render_markdown(const ReportContext& context) {
  const TraceReport& report = context.report;
  ZANDREL_CHECK(!context.new_findings || context.new_findings->size() == report.findings.size(),
                "the baseline flags match the report's findings one to one");
  std::string out = "## zandrel check";
  if (!context.title.empty()) out += std::string(DASH) + shown(context.title);
  out += "\n\n";
  out += verdict(context);
  append_stage_table(out, report);
  append_type_table(out, report);
  const Lists lists = split_lists(context);
  if (!lists.incomplete.empty()) {
    out += "### Incomplete requirements\n\n";
    append_bounded(
        out, lists.incomplete.size(), MAX_LIST_ITEMS, LIST_BUDGET,
        [&](size_t i) { return incomplete_line(lists.incomplete[i]); }, list_more);
    out += '\n';
  }
  if (!lists.others.empty()) {
    out += lists.incomplete.empty() ? "### Findings\n\n" : "### Other findings\n\n";
    append_bounded(
        out, lists.others.size(), MAX_LIST_ITEMS, LIST_BUDGET,
        [&](size_t i) { return finding_line(lists.others[i]); }, list_more);
    out += '\n';
  }
  append_waivers(out, report);
  out += "Checked by zandrel " + shown(context.tool_version);
  if (context.revision) {
    out += " at commit " + shown(context.revision->commit);
    if (context.revision->dirty) out += " with uncommitted changes";
  }
  out += ".\n";
  return out;
}

}  // namespace zandrel
