#include "output/escaped_text.h"

#include <utility>
#include <variant>

#include "common/stream_text.h"

namespace zandrel {

namespace {

// Calls `visit` on every escaped text of the finding, the report or the
// change set: one list of fields for both the check and the copy. `T` is
// the record, const or not.
template <typename T, typename Visit>
void visit_optional(T& text, Visit& visit) {
  if (text) visit(*text);
}

template <typename T, typename Visit>
void visit_finding(T& finding, Visit& visit) {
  visit(finding.code);
  visit_optional(finding.requirement_id, visit);
  visit_optional(finding.stage, visit);
  visit_optional(finding.criterion, visit);
  visit_optional(finding.path, visit);
  visit_optional(finding.suggested_revision, visit);
  visit(finding.message);
}

template <typename T, typename Visit>
void visit_report(T& report, Visit& visit) {
  for (auto& entry : report.requirements) {
    visit(entry.id);
    visit_optional(entry.title, visit);
    visit_optional(entry.req_type, visit);
    for (auto& [name, stage] : entry.stages) {
      for (auto& evidence : stage.evidence) {
        if (auto* file = std::get_if<FileEvidence>(&evidence)) {
          visit(file->path);
        } else {
          visit(std::get<ExternalEvidence>(evidence).url);
        }
      }
    }
  }
  for (auto& finding : report.findings) visit_finding(finding, visit);
  for (auto& waiver : report.waivers) {
    visit(waiver.requirement_id);
    visit(waiver.reason);
    visit(waiver.approved_by);
    visit_optional(waiver.url, visit);
  }
}

// Every text of `changes` but the paths of its touched lines, which are keys.
template <typename T, typename Visit>
void visit_change_set(T& changes, Visit& visit) {
  for (auto* tags : {&changes.touched_tags, &changes.removed_tags}) {
    for (auto& tag : *tags) {
      visit(tag.requirement_id);
      visit(tag.stage);
      visit(tag.path);
    }
  }
  if (auto& requirement_changes = changes.requirement_changes) {
    for (auto& id : requirement_changes->added) visit(id);
    for (auto& id : requirement_changes->removed) visit(id);
    for (auto& retitle : requirement_changes->retitled) {
      visit(retitle.id);
      visit(retitle.from);
      visit(retitle.to);
    }
  }
  for (auto& reword : changes.reworded) {
    visit(reword.id);
    for (auto* wording : {reword.before ? &*reword.before : nullptr, &reword.after}) {
      if (wording == nullptr) continue;
      for (auto* field : {&wording->title, &wording->text}) {
        if (*field) visit(**field);
      }
    }
    for (auto& site : reword.sites) {
      visit(site.path);
      visit(site.stage);
    }
  }
}

// A visitor that notes whether any text it sees is not safe as it stands.
struct Checker {
  bool unsafe = false;
  void operator()(const std::string& text) { unsafe = unsafe || !is_stream_safe(text); }
};

void escape_in_place(std::string& text) {
  if (!is_stream_safe(text)) text = stream_text(text);
}

}  // namespace

bool needs_escaping(const TraceReport& report) {
  Checker checker;
  visit_report(report, checker);
  return checker.unsafe;
}

TraceReport escaped_report(const TraceReport& report) {
  TraceReport shown = report;
  visit_report(shown, escape_in_place);
  return shown;
}

bool needs_escaping(const std::vector<Finding>& findings) {
  Checker checker;
  for (const Finding& finding : findings) visit_finding(finding, checker);
  return checker.unsafe;
}

std::vector<Finding> escaped_findings(const std::vector<Finding>& findings) {
  std::vector<Finding> shown = findings;
  for (Finding& finding : shown) visit_finding(finding, escape_in_place);
  return shown;
}

bool needs_escaping(const ChangeSet& changes) {
  Checker checker;
  for (const auto& [path, lines] : changes.touched) checker(path);
  visit_change_set(changes, checker);
  return checker.unsafe;
}

ChangeSet escaped_change_set(const ChangeSet& changes) {
  ChangeSet shown = changes;
  shown.touched.clear();
  for (const auto& [path, lines] : changes.touched) {
    // Two names can show alike; their lines then share one entry.
    LineSet& target = shown.touched[stream_text(path)];
    std::vector<LineSet::Run> runs = target.runs();
    runs.insert(runs.end(), lines.runs().begin(), lines.runs().end());
    target = LineSet::from_runs(std::move(runs));
  }
  // A wording is shown in its canonical form, so its line breaks are
  // spaces before anything is escaped.
  for (Reword& reword : shown.reworded) {
    for (Wording* wording : {reword.before ? &*reword.before : nullptr, &reword.after}) {
      if (wording == nullptr) continue;
      for (std::optional<std::string>* field : {&wording->title, &wording->text}) {
        if (*field) **field = canonical_field(**field);
      }
    }
  }
  visit_change_set(shown, escape_in_place);
  return shown;
}

}  // namespace zandrel
