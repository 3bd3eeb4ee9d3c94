/*
 * Turns the text of a base revision into commit ids and reads the manifest at such a commit, with
 * git doing all look-ups. `parse_base` works on the text alone and rejects what git could take for
 * an option; `resolve_base` then turns its ends into ids, replacing the left one by the merge base
 * for "A...B". `manifest_at` takes a commit and needs no work-tree file. Failures come back as a
 * ProcessError, and a shallow clone is looked into only once a look-up has failed.
 */
#include "git_runner/base_revision.h"

#include "common/text.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// How to fetch what a shallow clone lacks; ends the message of a revision or
// merge base that git cannot find there.
constexpr std::string_view FETCH_ADVICE =
    "fetch it with 'git fetch --unshallow' (or 'git fetch origin BRANCH' for a branch that was "
    "not fetched)";

ProcessError refuse(std::string_view text, std::string_view why) {
  return ProcessError{"refusing base revision '" + std::string(text) + "': " + std::string(why)};
}

// `root` as an absolute path without a trailing separator, for messages.
std::string shown(const fs::path& root) {
  std::error_code ec;
  fs::path path = fs::absolute(root, ec).lexically_normal();
  if (ec) path = root;
  // Normalizing "/a/b/." gives "/a/b/", which has no file name, so its parent "/a/b" is taken; "/"
  // has no relative part and stays.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path.string();
}

// A git that fails here counts as "not shallow": the caller's message then just lacks the advice.
bool is_shallow(const fs::path& root) {
  const Result<std::string, ProcessError> answer =
      run_git(root, {"rev-parse", "--is-shallow-repository"});
  return answer.ok() && trim_white_space(answer.value()) == "true";
}

Result<std::string, ProcessError> commit_of(const fs::path& root, const std::string& revision) {
  // "^{commit}" peels an annotated tag to its commit and makes a name of a tree or blob fail.
  Result<GitOutput, ProcessError> ran =
      run_git_output(root, {"rev-parse", "--verify", "--quiet", revision + "^{commit}"});
  if (!ran.ok()) return ran.error();
  if (ran.value().status == 0) return std::string(trim_white_space(ran.value().out));
  std::string message = "not a revision: " + revision;
  if (is_shallow(root)) {
    message += "; this clone is shallow, so the history that holds it may be missing: ";
    message += FETCH_ADVICE;
  }
  return ProcessError{std::move(message)};
}

}  // namespace

Result<BaseRevisions, ProcessError> parse_base(std::string_view text) {
  if (text.empty()) return refuse(text, "a revision may not be empty");
  BaseRevisions revisions;
  // The three dots are looked for first, since ".." also matches inside "...": "main...topic"
  // would otherwise split into "main" and ".topic".
  size_t dots = text.find("...");
  size_t width = 3;
  if (dots == std::string_view::npos) {
    dots = text.find("..");
    width = 2;
  }
  if (dots == std::string_view::npos) {
    revisions.from = std::string(text);
  } else {
    const std::string_view left = text.substr(0, dots);
    const std::string_view right = text.substr(dots + width);
    revisions.from = left.empty() ? "HEAD" : std::string(left);
    revisions.to = right.empty() ? "HEAD" : std::string(right);
    revisions.from_merge_base = width == 3;
  }
  // Checked after the split, so that "main..-x" is caught by its right end too.
  if (revisions.from.starts_with('-') || (revisions.to && revisions.to->starts_with('-'))) {
    return refuse(text, "a revision may not begin with '-'");
  }
  return revisions;
}

Result<BaseCommits, ProcessError> resolve_base(const fs::path& root,
                                               const BaseRevisions& revisions) {
  const Result<GitOutput, ProcessError> inside =
      run_git_output(root, {"rev-parse", "--is-inside-work-tree"});
  if (!inside.ok()) return inside.error();
  // Inside a .git directory git succeeds but prints "false", so the status alone does not decide.
  if (inside.value().status != 0 || trim_white_space(inside.value().out) != "true") {
    // A repository git will not touch for its owner: git's own text says how
    // to allow it, which "not a git work tree" would hide.
    const std::string_view complaint = trim_white_space(inside.value().err);
    if (complaint.find("safe.directory") != std::string_view::npos) {
      return ProcessError{std::string(complaint)};
    }
    return ProcessError{"not a git work tree: " + shown(root)};
  }

  Result<std::string, ProcessError> from = commit_of(root, revisions.from);
  if (!from.ok()) return from.error();
  BaseCommits commits{.from = std::move(from).value(), .to = std::nullopt};
  if (!revisions.to) return commits;
  Result<std::string, ProcessError> to = commit_of(root, *revisions.to);
  if (!to.ok()) return to.error();
  commits.to = std::move(to).value();
  // "A..B" ends here, with both ends as they are.
  if (!revisions.from_merge_base) return commits;

  const Result<GitOutput, ProcessError> base =
      run_git_output(root, {"merge-base", commits.from, *commits.to});
  if (!base.ok()) return base.error();
  if (base.value().status == 0) {
    commits.from = std::string(trim_white_space(base.value().out));
    return commits;
  }
  const std::string_view complaint = trim_white_space(base.value().err);
  // Status 1 with nothing on standard error is git's answer that no common ancestor exists; any
  // other failure is passed on in git's own words.
  if (base.value().status != 1 || !complaint.empty()) {
    return ProcessError{complaint.empty() ? "git merge-base failed" : std::string(complaint)};
  }
  std::string message = "no merge base of " + revisions.from + " and " + *revisions.to;
  if (is_shallow(root)) {
    message += "; this clone is shallow, so the history that joins them may be missing: ";
    message += FETCH_ADVICE;
  } else {
    message += ": they share no history";
  }
  return ProcessError{std::move(message)};
}

Result<std::string, ProcessError> manifest_at(const fs::path& root, const std::string& commit) {
  // ls-tree reads the path relative to the directory it runs in, as the
  // loader reads the manifest of the root.
  Result<std::string, ProcessError> listed =
      run_git(root, {"ls-tree", "-z", commit, "--", std::string(MANIFEST_FILE_NAME)});
  if (!listed.ok()) return listed.error();
  const std::string& entry = listed.value();
  // ls-tree succeeds with no output when the commit lacks the path.
  if (entry.empty()) return std::string();
  // "<mode> SP <type> SP <object> TAB <path> NUL"
  const std::vector<std::string_view> fields =
      split_white_space(std::string_view(entry).substr(0, entry.find('\t')));
  // An entry such as "100644 blob ID" gives three fields; a directory of that name has the type
  // "tree" and is refused.
  if (fields.size() != 3 || fields[1] != "blob") {
    return ProcessError{std::string(MANIFEST_FILE_NAME) + " at " + commit + " is not a file"};
  }
  return run_git(root, {"cat-file", "blob", std::string(fields[2])});
}

}  // namespace zandrel
