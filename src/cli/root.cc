// The repository root of a command run without --root: the nearest
// directory, from the current one upwards, that holds zandrel.toml, if it
// can be trusted.
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "manifest/locate.h"

namespace zandrel::cli {

std::optional<std::string> find_root_or_report() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  // Without a current directory there is nothing to search from; the loader
  // reports the manifest it cannot read, as with an explicit ".".
  if (ec) return std::string(".");
  const Result<fs::path, ManifestNotFound> found = find_manifest_directory(current);
  if (found.ok()) {
    // A manifest above the current directory may have been put there by
    // someone else; one in the current directory is the user's choice.
    if (found.value() != current) {
      if (const std::optional<ManifestError> refused = check_parent_manifest(found.value())) {
        fail(refused->message);
        return std::nullopt;
      }
    }
    return found.value().lexically_relative(current).string();
  }
  std::string message = "manifest_error: cannot find zandrel.toml; searched ";
  const std::vector<fs::path>& searched = found.error().searched;
  for (size_t i = 0; i < searched.size(); ++i) {
    if (i > 0) message += ", ";
    message += searched[i].string();
  }
  message += "; create one with 'zandrel init' or name the repository root with --root DIR";
  fail(message);
  return std::nullopt;
}

}  // namespace zandrel::cli
