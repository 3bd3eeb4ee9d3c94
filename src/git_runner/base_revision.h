// What `zandrel diff --base` compares: a revision (against the work tree) or
// a range of two commits as written for pull requests, "A..B" or "A...B",
// resolved to commit ids in the root's git work tree, and the manifest at the
// base commit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git_runner/git.h"
#include "zandrel/result.h"

namespace zandrel {

// The --base text taken apart, before git is asked anything.
struct BaseRevisions {
  std::string from;               // the revision, or the left end of a range
  std::optional<std::string> to;  // the right end of a range; none: the work tree
  bool from_merge_base = false;   // "A...B": the diff starts at the merge base of A and B
};

// Reads "REV", "A..B" or "A...B" (an empty end is "HEAD", as in git). Fails
// with "refusing base revision '{text}': ..." when the text is empty or an
// end begins with "-", which git would take for an option.
Result<BaseRevisions, ProcessError> parse_base(std::string_view text);

// The commits of a resolved BaseRevisions.
struct BaseCommits {
  std::string from;               // where the diff starts and the base manifest is read
  std::optional<std::string> to;  // where it ends; none: the work tree
};

// Resolves `revisions` with git in `root`. Fails with one line: "not a git work
// tree: {root}", "not a revision: {rev}" for an end that names no commit, or
// "no merge base of {A} and {B}..." for "A...B" without one (the last two say
// in a shallow clone that the history may be missing and how to fetch it);
// or with git's own complaint, as for a repository git refuses because of
// its owner.
Result<BaseCommits, ProcessError> resolve_base(const std::filesystem::path& root,
                                               const BaseRevisions& revisions);

// The text of "zandrel.toml" of the root's directory at `commit`: empty when
// the commit has no such file (an empty base, in which every requirement is
// new). Fails when it is there but is no file, or git fails.
Result<std::string, ProcessError> manifest_at(const std::filesystem::path& root,
                                              const std::string& commit);

}  // namespace zandrel
