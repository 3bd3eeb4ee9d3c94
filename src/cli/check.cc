// `zandrel check`: the traceability report as text or as the JSON document.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cli/cli.h"
#include "output/output.h"

namespace zandrel::cli {
namespace {

struct CheckOptions {
  std::string root = ".";
  std::string format = "text";
};

// Colour only for people: a terminal, and NO_COLOR not set at all.
bool use_colour() {
  return std::getenv("NO_COLOR") == nullptr && ::isatty(STDOUT_FILENO) == 1;
}

constexpr std::string_view GREEN = "\x1b[32m";
constexpr std::string_view RED = "\x1b[31m";
constexpr std::string_view YELLOW = "\x1b[33m";
constexpr std::string_view RESET = "\x1b[0m";

// Paints the markers and severities of a plain listing; every other byte
// stays as it is.
std::string colourise(std::string_view plain) {
  static constexpr std::pair<std::string_view, std::string_view> PAINT[] = {
      {"[OK]", GREEN},     {"[--]", RED},          {"[must]", RED},
      {"[should]", YELLOW}, {"[could]", YELLOW},
  };
  std::string out;
  out.reserve(plain.size() + plain.size() / 8);
  size_t start = 0;
  while (start < plain.size()) {
    size_t end = plain.find('\n', start);
    end = end == std::string_view::npos ? plain.size() : end + 1;
    std::string_view line = plain.substr(start, end - start);
    const size_t indent = line.find_first_not_of(' ');
    bool painted = false;
    if (indent != std::string_view::npos && indent > 0) {
      for (const auto& [marker, colour] : PAINT) {
        if (line.substr(indent).starts_with(marker)) {
          out.append(line.substr(0, indent)).append(colour).append(marker).append(RESET);
          out.append(line.substr(indent + marker.size()));
          painted = true;
          break;
        }
      }
    }
    if (!painted) out.append(line);
    start = end;
  }
  return out;
}

std::string render_text(const TraceReport& report) {
  std::unordered_map<std::string_view, std::vector<const Finding*>> by_requirement;
  std::unordered_set<std::string_view> ids;
  for (const RequirementTrace& entry : report.requirements) ids.insert(entry.id);
  std::vector<const Finding*> other;
  for (const Finding& finding : report.findings) {
    if (finding.requirement_id && ids.contains(*finding.requirement_id)) {
      by_requirement[*finding.requirement_id].push_back(&finding);
    } else {
      other.push_back(&finding);
    }
  }
  std::string out;
  const std::vector<const Finding*> none;
  for (const RequirementTrace& entry : report.requirements) {
    const auto it = by_requirement.find(entry.id);
    out += render_requirement_text(entry, it == by_requirement.end() ? none : it->second,
                                   report.all_stages);
    out += '\n';
  }
  if (!other.empty()) {
    out += "other findings:\n";
    for (const Finding* finding : other) {
      out += "  ";
      out += finding_text(*finding);
      out += '\n';
    }
    out += '\n';
  }
  const TraceSummary s = report.summary();
  out += std::to_string(s.requirement_count) + " requirement(s), " +
         std::to_string(s.complete_count) + " complete, " + std::to_string(s.incomplete_count) +
         " incomplete, " + std::to_string(s.finding_count) + " finding(s)\n";
  return out;
}

int run_check(const CheckOptions& options) {
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;
  const std::optional<TraceReport> traced = trace_repository(options.root, *manifest);
  if (!traced) return EXIT_USAGE;
  const TraceReport& report = *traced;
  if (options.format == "json") {
    std::vector<const RequirementTrace*> entries;
    entries.reserve(report.requirements.size());
    for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
    std::string document = render_json(report, entries);
    document += '\n';
    write_stdout(document);
  } else {
    const std::string text = render_text(report);
    write_stdout(use_colour() ? colourise(text) : text);
  }
  return report.findings.empty() ? EXIT_CLEAN : EXIT_FINDINGS;
}

}  // namespace

std::function<int()> setup_check(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  add_root_option(app, options->root);
  app.add_option("--format", options->format, "Output format")
      ->check(CLI::IsMember({"text", "json"}))
      ->default_str("text");
  return [options] { return run_check(*options); };
}

}  // namespace zandrel::cli
