// Reading the list of files git tracks, as `git ls-files -z` prints it, for
// scans limited to tracked files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// The paths of `output`, the standard output of `git ls-files -z`: the
// NUL-terminated entries in order, a path listed more than once in a row (an
// unmerged file, once per stage) kept once, empty entries dropped. Paths are
// returned byte for byte as git wrote them. Never fails: any text is a list.
std::vector<std::string> parse_ls_files(std::string_view output);

}  // namespace zandrel
