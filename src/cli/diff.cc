// `zandrel diff`: what a change set touches — the new-side lines it adds, the
// tags standing on those lines, and the requirements it adds, removes or
// retitles — and the tag-placement review of those tags alone.
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <memory>

#include "cli/cli.h"
#include "cli/git.h"
#include "common/read_file.h"
#include "common/text.h"
#include "git_diff/git_diff.h"
#include "output/output.h"
#include "review/review.h"

namespace zandrel::cli {
namespace {

struct DiffOptions {
  std::string root = ".";
  std::string diff_file;
  std::string base;
  std::string base_manifest;
  std::string format = "text";
};

// One tag that stands on a line the change adds.
struct TouchedTag {
  std::string requirement_id;
  std::string stage;
  std::string path;
  uint64_t line = 0;
};

struct Retitle {
  std::string id;
  std::string from;
  std::string to;
};

struct RequirementChanges {
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<Retitle> retitled;
};

bool is_touched(const TouchedLines& touched, const FileEvidence& evidence) {
  const auto it = touched.find(evidence.path);
  return it != touched.end() && it->second.contains(evidence.line);
}

// Report order is id, then stage name, then evidence order, which is the
// order the listing wants.
std::vector<TouchedTag> touched_tags(const TraceReport& report, const TouchedLines& touched) {
  std::vector<TouchedTag> tags;
  for (const RequirementTrace& entry : report.requirements) {
    for (const auto& [stage, trace] : entry.stages) {
      for (const Evidence& evidence : trace.evidence) {
        const auto* file = std::get_if<FileEvidence>(&evidence);
        if (file != nullptr && is_touched(touched, *file)) {
          tags.push_back({entry.id, stage, file->path, file->line});
        }
      }
    }
  }
  return tags;
}

// The report's requirements with only their touched tags: the review of a
// change's tags on their own.
std::vector<RequirementTrace> keep_touched(const TraceReport& report, const TouchedLines& touched) {
  std::vector<RequirementTrace> kept = report.requirements;
  for (RequirementTrace& entry : kept) {
    for (auto& [stage, trace] : entry.stages) {
      std::erase_if(trace.evidence, [&](const Evidence& evidence) {
        const auto* file = std::get_if<FileEvidence>(&evidence);
        return file == nullptr || !is_touched(touched, *file);
      });
      trace.complete = !trace.evidence.empty();
    }
  }
  return kept;
}

RequirementChanges compare_manifests(const IdTitleMap& before, const IdTitleMap& after) {
  RequirementChanges changes;
  for (const auto& [id, title] : after) {
    const auto it = before.find(id);
    if (it == before.end()) {
      changes.added.push_back(id);
    } else if (it->second != title) {
      changes.retitled.push_back({id, it->second, title});
    }
  }
  for (const auto& [id, title] : before) {
    if (!after.contains(id)) changes.removed.push_back(id);
  }
  return changes;
}

void write_string_array(JsonWriter& writer, const std::vector<std::string>& values) {
  writer.begin_array();
  for (const std::string& value : values) writer.string(value);
  writer.end_array();
}

std::string render_diff_json(const TouchedLines& touched, const std::vector<TouchedTag>& tags,
                             const std::optional<RequirementChanges>& changes) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("touchedLines");
  writer.begin_object();
  for (const auto& [path, lines] : touched) {
    writer.key(path);
    writer.begin_array();
    for (uint64_t line : lines) writer.number(line);
    writer.end_array();
  }
  writer.end_object();
  writer.key("touchedEvidence");
  writer.begin_array();
  for (const TouchedTag& tag : tags) {
    writer.begin_object();
    writer.key("requirementId");
    writer.string(tag.requirement_id);
    writer.key("stage");
    writer.string(tag.stage);
    writer.key("path");
    writer.string(tag.path);
    writer.key("line");
    writer.number(tag.line);
    writer.end_object();
  }
  writer.end_array();
  if (changes) {
    writer.key("requirementChanges");
    writer.begin_object();
    writer.key("added");
    write_string_array(writer, changes->added);
    writer.key("removed");
    write_string_array(writer, changes->removed);
    writer.key("retitled");
    writer.begin_array();
    for (const Retitle& r : changes->retitled) {
      writer.begin_object();
      writer.key("id");
      writer.string(r.id);
      writer.key("from");
      writer.string(r.from);
      writer.key("to");
      writer.string(r.to);
      writer.end_object();
    }
    writer.end_array();
    writer.end_object();
  }
  writer.end_object();
  return writer.take() + "\n";
}

// "2-4, 9": ascending line numbers with runs folded.
std::string line_ranges(const LineSet& lines) {
  std::string out;
  auto it = lines.begin();
  while (it != lines.end()) {
    const uint64_t first = *it;
    uint64_t last = first;
    while (std::next(it) != lines.end() && *std::next(it) == last + 1) last = *++it;
    ++it;
    if (!out.empty()) out += ", ";
    out += std::to_string(first);
    if (last != first) out += "-" + std::to_string(last);
  }
  return out;
}

std::string render_diff_text(const TouchedLines& touched, const std::vector<TouchedTag>& tags,
                             const std::optional<RequirementChanges>& changes) {
  std::string out = "touched lines:";
  if (touched.empty()) out += " none";
  out += '\n';
  for (const auto& [path, lines] : touched) out += "  " + path + ": " + line_ranges(lines) + "\n";
  out += "touched evidence:";
  if (tags.empty()) out += " none";
  out += '\n';
  for (const TouchedTag& tag : tags) {
    out += "  [" + tag.stage + "->" + tag.requirement_id + "] " + tag.path + ":" +
           std::to_string(tag.line) + "\n";
  }
  if (changes) {
    out += "requirement changes:";
    if (changes->added.empty() && changes->removed.empty() && changes->retitled.empty()) {
      out += " none";
    }
    out += '\n';
    for (const std::string& id : changes->added) out += "  added " + id + "\n";
    for (const std::string& id : changes->removed) out += "  removed " + id + "\n";
    for (const Retitle& r : changes->retitled) {
      out += "  retitled " + r.id + ": \"" + r.from + "\" -> \"" + r.to + "\"\n";
    }
  }
  out += std::to_string(touched.size()) + " file(s) touched, " + std::to_string(tags.size()) +
         " tag(s) on touched lines\n";
  return out;
}

// Reads the file a diff option names, or standard input for "-".
Result<std::string, ProcessError> read_diff_file(const std::string& file) {
  const bool from_stdin = file == "-";
  Result<std::string, ReadError> text =
      from_stdin ? read_stream(STDIN_FILENO) : read_regular_file(file);
  if (!text.ok()) {
    return ProcessError{"cannot read " + (from_stdin ? std::string("standard input") : file) +
                        ": " + text.error().message};
  }
  return std::move(text).value();
}

int run_diff(const DiffOptions& options) {
  if (!options.base.empty() && options.base.front() == '-') {
    return fail("zandrel diff: refusing base revision '" + options.base +
                "': a revision may not begin with '-'");
  }
  const std::optional<Manifest> manifest = load_or_report(options.root);
  if (!manifest) return EXIT_USAGE;

  Result<std::string, ProcessError> diff_text =
      options.diff_file.empty()
          ? run_git(options.root, {"-c", "core.quotePath=false", "diff", "-U0", "--no-color",
                                   "--no-ext-diff", "--relative", "--src-prefix=a/",
                                   "--dst-prefix=b/", options.base})
          : read_diff_file(options.diff_file);
  if (!diff_text.ok()) return fail("zandrel diff: " + diff_text.error().message);
  // Paths in the report are UTF-8 (names that are not are converted the same
  // way), so the diff's paths must be too for the two to meet. A diff that
  // is valid already is not copied, so that a large one is held once.
  std::string& raw_diff = diff_text.value();
  if (!is_valid_utf8(raw_diff)) raw_diff = lossy_utf8(raw_diff);
  const Result<TouchedLines, GitError> parsed = parse_diff(raw_diff);
  if (!parsed.ok()) return fail("zandrel diff: " + parsed.error().message);
  const TouchedLines& touched = parsed.value();

  std::optional<RequirementChanges> changes;
  if (!options.base_manifest.empty() || !options.base.empty()) {
    Result<std::string, ProcessError> before_text =
        !options.base_manifest.empty()
            ? read_diff_file(options.base_manifest)
            : run_git(options.root, {"show", options.base + ":./zandrel.toml"});
    if (!before_text.ok()) {
      return fail("zandrel diff: base manifest: " + before_text.error().message);
    }
    const Result<IdTitleMap, GitError> before = id_title_pairs(before_text.value());
    if (!before.ok()) return fail("zandrel diff: base manifest: " + before.error().message);
    const auto after_text =
        read_text_file(std::filesystem::path(options.root) / MANIFEST_FILE_NAME);
    if (!after_text.ok()) return fail("zandrel diff: manifest: " + after_text.error().message);
    const Result<IdTitleMap, GitError> after = id_title_pairs(after_text.value());
    if (!after.ok()) return fail("zandrel diff: manifest: " + after.error().message);
    changes = compare_manifests(before.value(), after.value());
  }

  const std::optional<TraceReport> traced = trace_repository(options.root, *manifest);
  if (!traced) return EXIT_USAGE;
  const TraceReport& report = *traced;
  if (options.format == "prompt") {
    write_stdout(review::placement_prompt(keep_touched(report, touched)));
    return EXIT_CLEAN;
  }
  const std::vector<TouchedTag> tags = touched_tags(report, touched);
  write_stdout(options.format == "json" ? render_diff_json(touched, tags, changes)
                                        : render_diff_text(touched, tags, changes));
  return EXIT_CLEAN;
}

}  // namespace

std::function<int()> setup_diff(CLI::App& app) {
  auto options = std::make_shared<DiffOptions>();
  add_root_option(app, options->root);
  CLI::Option* file = app.add_option("--diff-file", options->diff_file,
                                     "Unified diff to read (\"-\" for standard input)")
                          ->type_name("FILE");
  CLI::Option* base =
      app.add_option("--base", options->base, "Compare the work tree against this git revision")
          ->type_name("REV");
  file->excludes(base);
  base->excludes(file);
  CLI::Option* base_manifest =
      app.add_option("--base-manifest", options->base_manifest,
                     "The manifest before the change (default with --base: the one at REV)")
          ->type_name("FILE");
  app.add_option("--format", options->format, "Output format")
      ->check(CLI::IsMember({"text", "json", "prompt"}))
      ->default_str("text");
  app.callback([file, base, base_manifest, options] {
    if (file->count() == 0 && base->count() == 0) {
      throw CLI::RequiredError("zandrel diff needs --diff-file FILE or --base REV");
    }
    if (file->count() != 0 && options->diff_file.empty()) {
      throw CLI::ValidationError("zandrel diff: --diff-file needs a file name, or \"-\"");
    }
    if (base_manifest->count() != 0 && options->base_manifest.empty()) {
      throw CLI::ValidationError("zandrel diff: --base-manifest needs a file name, or \"-\"");
    }
    if (options->diff_file == "-" && options->base_manifest == "-") {
      throw CLI::ValidationError(
          "zandrel diff: --diff-file and --base-manifest cannot both read standard input");
    }
  });
  return [options] { return run_diff(*options); };
}

}  // namespace zandrel::cli
