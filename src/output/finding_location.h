// Where a finding points in the repository, for the formats that pin every
// finding to one file and line (code-scanning results, CI annotations): the
// finding's own file when it has one, else the line of zandrel.toml that
// declares its requirement, which is what a reviewer must change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zandrel/finding.h"
#include "zandrel/manifest.h"

namespace zandrel {

struct FindingLocation {
  std::string path;   // repository-relative, "/"-separated, no "." or empty components
  uint64_t line = 1;  // 1-based
  friend bool operator==(const FindingLocation&, const FindingLocation&) = default;
};

// Anchors findings over one manifest. Copies what it needs, so it may
// outlive the manifest.
class FindingLocator {
 public:
  explicit FindingLocator(const Manifest& manifest);

  // Where `finding` is anchored:
  // - a finding with a path: that path, cleaned of "." and empty components
  //   (so a root written "./src" gives "src"), at the finding's line, or at
  //   line 1 when it has none (a file that could not be read);
  // - a finding without a path, or whose path names the repository root
  //   itself: zandrel.toml at the line declaring its requirement, or at line
  //   1 when it names no requirement or the manifest does not know the line.
  // Cannot fail.
  FindingLocation locate(const Finding& finding) const;

 private:
  std::unordered_map<std::string, uint64_t> declaration_lines_;  // requirement id to line
};

// `path` with "." and empty components dropped and each ".." taking away the
// component before it (a ".." with nothing before it is kept); "" when
// nothing is left. Only the text is looked at, never the file system.
std::string clean_relative_path(std::string_view path);

}  // namespace zandrel
