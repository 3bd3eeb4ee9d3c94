#include <cstdio>

#include "cli/cli.h"
#include "scan/scan.h"

namespace zandrel::cli {

void add_root_option(CLI::App& app, std::string& root) {
  app.add_option("--root", root, "Repository root holding zandrel.toml")
      ->default_str(".")
      ->type_name("DIR");
}

void write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  return EXIT_USAGE;
}

std::optional<Manifest> load_or_report(const std::string& root) {
  auto loaded = load(root);
  if (!loaded.ok()) {
    fail(loaded.error().message);
    return std::nullopt;
  }
  for (const std::string& warning : loaded.value().warnings) {
    std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(warning.size()), warning.data());
  }
  return std::move(loaded).value();
}

std::optional<TraceReport> trace_repository(const std::string& root, const Manifest& manifest) {
  if (const std::optional<TraceLimitError> error = check_trace_limits(manifest)) {
    fail(error->message);
    return std::nullopt;
  }
  StageSet stages = builtin_stage_set();
  for (const CustomStage& stage : manifest.custom_stages) stages.insert(stage.name);
  const ScanResult scan = scan_tree(root, manifest.roots, manifest.exclude, stages);
  return build_trace(manifest, scan);
}

}  // namespace zandrel::cli
