// Feeds arbitrary bytes to the manifest loader as the content of
// zandrel.toml: every input gives a manifest or one "manifest_error: "
// message, never a crash, a hang or runaway memory; strict loading fails
// exactly when there is a warning, with the first one.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zandrel/check.h"
#include "zandrel/manifest.h"

namespace {

// A real, empty repository directory, so that roots such as "." resolve.
const std::filesystem::path& repo_root() {
  static const std::filesystem::path root = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zandrel-manifest-fuzz-XXXXXX").string();
    ZANDREL_CHECK(::mkdtemp(pattern.data()) != nullptr, "cannot create the fuzz repository");
    return std::filesystem::canonical(pattern);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto loaded = zandrel::load_text(text, repo_root());
  const auto strict = zandrel::load_text(text, repo_root(), zandrel::LoadOptions{.strict = true});
  if (!loaded.ok()) {
    ZANDREL_CHECK(loaded.error().message.rfind("manifest_error: ", 0) == 0,
                  "error message without its prefix");
    ZANDREL_CHECK(!strict.ok() && strict.error().message == loaded.error().message,
                  "strict loading changed a fault");
    return 0;
  }
  const zandrel::Manifest& manifest = loaded.value();
  if (manifest.warnings.empty()) {
    ZANDREL_CHECK(strict.ok(), "strict loading failed without a warning");
  } else {
    ZANDREL_CHECK(
        !strict.ok() && strict.error().message == "manifest_error: " + manifest.warnings[0],
        "strict loading did not fail with the first warning");
  }
  ZANDREL_CHECK(!manifest.id_prefixes.empty(), "a manifest without id prefixes");
  const auto stages = zandrel::all_stages(manifest);
  ZANDREL_CHECK(stages.size() == 4 + manifest.custom_stages.size(), "stage list size");
  for (const auto& requirement : manifest.requirements) {
    for (const auto& stage : requirement.required_stages) {
      ZANDREL_CHECK(std::find(stages.begin(), stages.end(), stage) != stages.end(),
                    "a required stage outside the stage set was accepted");
    }
  }
  return 0;
}
