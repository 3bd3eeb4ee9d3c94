// The ids and titles on both sides of a change: read from the manifest text
// before it, or taken from the manifest loaded after it.
#include <utility>

#include "change_set/change_set.h"
#include "manifest/requirement_titles.h"

namespace zandrel {
namespace {

GitError parse_failure(std::string_view detail) {
  return GitError{"parse manifest at ref: " + std::string(detail)};
}

// The detail of a shape error as this reader words it.
std::string shape_detail(const ShapeError& error) {
  switch (error.kind) {
    case ShapeError::Kind::WrongType:
      // Only `requirements` itself is read as an array: of tables.
      if (error.where == "requirements") {
        return "'requirements' must be an array of tables, found " + error.found + error.position;
      }
      return error.where + " must be a " + error.expected + ", found " + error.found +
             error.position;
    case ShapeError::Kind::MissingKey:
      return error.where + " has no '" + error.expected + "'" + error.position;
  }
  return {};
}

}  // namespace

Result<IdTitleMap, GitError> id_title_pairs(std::string_view manifest_text) {
  auto entries = parse_requirement_titles(manifest_text);
  if (!entries.ok()) {
    const ManifestTextError& error = entries.error();
    return parse_failure(error.shape ? shape_detail(*error.shape) : error.syntax);
  }
  IdTitleMap pairs;
  for (RawIdTitle& entry : entries.value()) {
    // A later entry with the same id replaces the earlier title.
    pairs[std::move(entry.id)] = std::move(entry.title).value_or("");
  }
  return pairs;
}

IdTitleMap id_titles(const Manifest& manifest) {
  IdTitleMap map;
  for (const Requirement& requirement : manifest.requirements) {
    map.emplace(requirement.id, requirement.title.value_or(""));
  }
  return map;
}

}  // namespace zandrel
