// `zandrel diff`: what a change set touches — the new-side lines it adds, the
// tags standing on those lines, the requirements it adds, removes or
// retitles, and those it rewords with the evidence they put in doubt — and
// the tag-placement review of those tags alone.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "change_set/change_set.h"
#include "cli/cli.h"
#include "cli/test_results_input.h"
#include "cli/waiver_day.h"
#include "common/read_file.h"
#include "common/text.h"
#include "git_diff/diff_presence.h"
#include "git_runner/base_revision.h"
#include "output/diff_render.h"
#include "output/escaped_text.h"
#include "review/placement_prompt.h"
#include "zandrel/git_diff.h"
#include "zandrel/review.h"
#include "zandrel/waivers.h"

namespace zandrel::cli {
namespace {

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

// The arguments of the git diff from `commits.from` to `commits.to` (or the
// work tree). The commits are ids, and "--" ends them all the same.
std::vector<std::string> git_diff_args(const BaseCommits& commits) {
  std::vector<std::string> args{"-c", "core.quotePath=false", "diff", "-U0", "--no-color"};
  // The files' own text: no textconv or external diff driver that the
  // repository names runs. A submodule is one line, its commit; git does not
  // look into its work tree, where that submodule's configuration applies.
  args.insert(args.end(),
              {"--no-ext-diff", "--no-textconv", "--submodule=short", "--ignore-submodules=dirty"});
  args.insert(args.end(), {"--relative", "--src-prefix=a/", "--dst-prefix=b/", commits.from});
  if (commits.to) args.push_back(*commits.to);
  args.push_back("--");
  return args;
}

// True when the repository follows its requirements' wording: it has a lock
// file, or a requirement before or after the change has a text. Otherwise a
// retitle is reported as a retitle alone, as it always was.
bool tracks_wording(const std::string& root, const Manifest& manifest,
                    const std::vector<Requirement>& before) {
  std::error_code error;
  if (std::filesystem::symlink_status(lock_path(root), error).type() !=
      std::filesystem::file_type::not_found) {
    return true;
  }
  const auto has_text = [](const Requirement& requirement) { return requirement.text.has_value(); };
  return std::any_of(manifest.requirements.begin(), manifest.requirements.end(), has_text) ||
         std::any_of(before.begin(), before.end(), has_text);
}

}  // namespace

// [impl->ZR-DIFF-001]
int run_diff(const DiffOptions& options) {
  const std::optional<CalendarDate> today = waiver_day_or_report("zandrel diff", options.today);
  if (!today) return EXIT_USAGE;
  std::optional<BaseRevisions> revisions;
  if (options.diff_file.empty()) {
    Result<BaseRevisions, ProcessError> parsed_base = parse_base(options.base);
    if (!parsed_base.ok()) return fail("zandrel diff: " + parsed_base.error().message);
    revisions = std::move(parsed_base).value();
  }
  const std::optional<LoadedRepository> repository =
      load_or_report(options.root, options.strict, LoadFor::SCAN);
  if (!repository) return EXIT_USAGE;
  const Manifest& manifest = repository->manifest;

  std::optional<BaseCommits> commits;
  if (revisions) {
    Result<BaseCommits, ProcessError> resolved = resolve_base(options.root, *revisions);
    if (!resolved.ok()) return fail("zandrel diff: " + resolved.error().message);
    commits = std::move(resolved).value();
  }
  Result<std::string, ProcessError> diff_text =
      commits ? run_git(options.root, git_diff_args(*commits)) : read_diff_file(options.diff_file);
  if (!diff_text.ok()) return fail("zandrel diff: " + diff_text.error().message);
  // Paths in the report are UTF-8 (names that are not are converted the same
  // way), so the diff's paths must be too for the two to meet. A diff that
  // is valid already is not copied, so that a large one is held once.
  std::string& raw_diff = diff_text.value();
  if (!is_valid_utf8(raw_diff)) raw_diff = lossy_utf8(raw_diff);

  std::optional<IdTitleMap> before;
  std::vector<Requirement> before_wordings;
  if (!options.base_manifest.empty() || commits) {
    Result<std::string, ProcessError> before_text = !options.base_manifest.empty()
                                                        ? read_diff_file(options.base_manifest)
                                                        : manifest_at(options.root, commits->from);
    if (!before_text.ok()) {
      return fail("zandrel diff: base manifest: " + before_text.error().message);
    }
    Result<IdTitleMap, GitError> read = id_title_pairs(before_text.value());
    if (!read.ok()) return fail("zandrel diff: base manifest: " + read.error().message);
    before = std::move(read).value();
    Result<std::vector<Requirement>, GitError> wordings = requirement_wordings(before_text.value());
    if (!wordings.ok()) return fail("zandrel diff: base manifest: " + wordings.error().message);
    before_wordings = std::move(wordings).value();
  }

  std::optional<TraceReport> traced =
      trace_loaded_or_report(options.root, *repository, options.jobs);
  if (!traced) return EXIT_USAGE;
  traced = bind_test_results_or_report("zandrel diff", options.root, options.test_results,
                                       *repository, std::move(traced).value());
  if (!traced) return EXIT_USAGE;
  traced = apply_waivers(std::move(traced).value(), manifest, *today);
  const TraceReport& report = *traced;
  // Said only once nothing else has failed, just before the report.
  if (!commits && !holds_diff(raw_diff)) {
    const std::string input = options.diff_file == "-" ? "standard input" : options.diff_file;
    warn("zandrel diff: warning: " + input + " holds no diff (no file header and no hunk)");
  }
  Result<ChangeSet, GitError> built =
      build_change_set(raw_diff, before, manifest, report, repository->stages, repository->scan);
  if (!built.ok()) return fail("zandrel diff: " + built.error().message);
  ChangeSet& set = built.value();
  if (before && tracks_wording(options.root, manifest, before_wordings)) {
    set.reworded = reworded_requirements(before_wordings, manifest, report);
  }
  if (options.format == "prompt") {
    write_stdout(review::change_prompt(report, set));
    return EXIT_CLEAN;
  }
  if (options.format == "json") {
    write_stdout(render_diff_json(set));
  } else {
    write_stdout(render_diff_text(needs_escaping(set) ? escaped_change_set(set) : set));
  }
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
