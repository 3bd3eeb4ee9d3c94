// Placeholder: replaced by the real implementation.
#include "git_diff/git_diff.h"

namespace zandrel {
Result<TouchedLines, GitError> parse_diff(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
Result<IdTitleMap, GitError> id_title_pairs(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
