// `zandrel diff`: what a change set touches — the new-side lines it adds, the
// tags standing on those lines, and the requirements it adds, removes or
// retitles — and the tag-placement review of those tags alone.
#include <cstdio>
#include <iostream>
#include <iterator>

#include "cli/cli.h"
#include "cli/git.h"
#include "common/text.h"
#include "git_diff/git_diff.h"
#include "git_diff/change_set.h"
#include "output/diff_render.h"
#include "review/review.h"

namespace zandrel::cli {
namespace {

Result<std::string, ProcessError> read_diff_file(const std::string& file) {
  if (file == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return ProcessError{"cannot read " + file + ": " + os_error_text(errno)};
  std::string text;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(in) != 0;
  const int err = errno;
  std::fclose(in);
  if (failed) return ProcessError{"cannot read " + file + ": " + os_error_text(err)};
  return text;
}

}  // namespace

int run_diff(const DiffOptions& options) {
  if (!options.base.empty() && options.base.front() == '-') {
    return fail("zandrel diff: refusing base revision '" + options.base +
                "': a revision may not begin with '-'");
  }
  const std::optional<Repository> repository =
      load_repository_or_report(options.root, options.strict);
  if (!repository) return EXIT_USAGE;
  const Manifest& manifest = repository->manifest;

  Result<std::string, ProcessError> diff_text =
      options.diff_file.empty()
          ? run_git(options.root, {"-c", "core.quotePath=false", "diff", "-U0", "--no-color",
                                   "--no-ext-diff", "--relative", "--src-prefix=a/",
                                   "--dst-prefix=b/", options.base})
          : read_diff_file(options.diff_file);
  if (!diff_text.ok()) return fail("zandrel diff: " + diff_text.error().message);
  // Paths in the report are UTF-8 (names that are not are converted the same
  // way), so the diff's paths must be too for the two to meet.
  const Result<TouchedLines, GitError> parsed = parse_diff(lossy_utf8(diff_text.value()));
  if (!parsed.ok()) return fail("zandrel diff: " + parsed.error().message);
  ChangeSet set;
  set.touched = parsed.value();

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
    set.requirement_changes = compare_manifests(before.value(), id_titles(manifest));
  }

  const TraceReport report = trace_repository(options.root, *repository);
  if (options.format == "prompt") {
    write_stdout(review::placement_prompt(keep_touched(report, set.touched)));
    return EXIT_CLEAN;
  }
  set.touched_tags = touched_tags(report, set.touched);
  write_stdout(options.format == "json" ? render_diff_json(set) : render_diff_text(set));
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
