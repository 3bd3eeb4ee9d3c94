#include "output/terminal.h"

#include <utility>
#include <variant>

#include "common/text.h"

namespace zandrel {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_escape(std::string& out, std::string_view prefix, unsigned char byte) {
  out += prefix;
  out += HEX[byte >> 4];
  out += HEX[byte & 0xf];
}

// The length of the UTF-8 sequence a lead byte opens, or 0 when the byte
// cannot open one.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

void show(std::string& text) { text = show_controls(text); }

void show(std::optional<std::string>& text) {
  if (text) show(*text);
}

}  // namespace

std::optional<ColorMode> parse_color_mode(std::string_view text) {
  if (text == "auto") return ColorMode::Auto;
  if (text == "always") return ColorMode::Always;
  if (text == "never") return ColorMode::Never;
  return std::nullopt;
}

bool use_colour(ColorMode mode, const TerminalFacts& facts) {
  switch (mode) {
    case ColorMode::Always:
      return true;
    case ColorMode::Never:
      return false;
    case ColorMode::Auto:
      break;
  }
  return facts.is_terminal && !facts.no_color && facts.term != "dumb";
}

std::string show_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f) {
        append_escape(out, "\\x", byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const size_t length = sequence_length(byte);
    if (length == 0 || i + length > text.size() || !is_valid_utf8(text.substr(i, length))) {
      append_escape(out, "\\x", byte);
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (byte == 0xc2 && second < 0xa0) {
      append_escape(out, "\\u00", second);  // U+0080..U+009F
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::vector<Finding> findings_for_terminal(const std::vector<Finding>& findings) {
  std::vector<Finding> shown = findings;
  for (Finding& finding : shown) {
    show(finding.code);
    show(finding.requirement_id);
    show(finding.stage);
    show(finding.criterion);
    show(finding.path);
    show(finding.suggested_revision);
    show(finding.message);
  }
  return shown;
}

TraceReport report_for_terminal(const TraceReport& report) {
  TraceReport shown = report;
  for (RequirementTrace& entry : shown.requirements) {
    show(entry.id);
    show(entry.title);
    show(entry.req_type);
    for (auto& [name, stage] : entry.stages) {
      for (Evidence& evidence : stage.evidence) {
        if (auto* file = std::get_if<FileEvidence>(&evidence)) {
          show(file->path);
        } else {
          show(std::get<ExternalEvidence>(evidence).url);
        }
      }
    }
  }
  shown.findings = findings_for_terminal(report.findings);
  return shown;
}

ChangeSet change_set_for_terminal(const ChangeSet& changes) {
  ChangeSet shown;
  for (const auto& [path, lines] : changes.touched) {
    // Two names can show alike; their lines then share one entry.
    LineSet& target = shown.touched[show_controls(path)];
    std::vector<LineSet::Run> runs = target.runs();
    runs.insert(runs.end(), lines.runs().begin(), lines.runs().end());
    target = LineSet::from_runs(std::move(runs));
  }
  shown.touched_tags = changes.touched_tags;
  for (TouchedTag& tag : shown.touched_tags) {
    show(tag.requirement_id);
    show(tag.stage);
    show(tag.path);
  }
  shown.removed_tags = changes.removed_tags;
  for (TouchedTag& tag : shown.removed_tags) {
    show(tag.requirement_id);
    show(tag.stage);
    show(tag.path);
  }
  shown.requirement_changes = changes.requirement_changes;
  if (auto& requirement_changes = shown.requirement_changes) {
    for (std::string& id : requirement_changes->added) show(id);
    for (std::string& id : requirement_changes->removed) show(id);
    for (Retitle& retitle : requirement_changes->retitled) {
      show(retitle.id);
      show(retitle.from);
      show(retitle.to);
    }
  }
  return shown;
}

}  // namespace zandrel
