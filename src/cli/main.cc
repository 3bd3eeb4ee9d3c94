// The zandrel command: a thin front end over the library. This file reads
// the command line: each subcommand is one row of the table below, with the
// function that declares its options; the subcommands themselves live in
// their own files and know nothing of how their options were read.
#include <CLI/CLI.hpp>

#include <functional>
#include <memory>

#include "cli/cli.h"
#include "output/report_formats.h"

#ifndef ZANDREL_VERSION
#define ZANDREL_VERSION "0.0.0"
#endif

namespace zandrel::cli {
namespace {

// One subcommand: `setup` adds its options to `app` and returns the function
// that runs it once the command line has been parsed.
struct Command {
  const char* name;
  const char* description;
  std::function<int()> (*setup)(CLI::App& app);
};

void add_root_option(CLI::App& app, std::string& root) {
  app.add_option("--root", root, "Repository root holding zandrel.toml")
      ->default_str(".")
      ->type_name("DIR");
}

void add_strict_flag(CLI::App& app, bool& strict) {
  app.add_flag("--strict", strict, "Treat manifest warnings as errors (exit status 2)");
}

void add_format_option(CLI::App& app, std::string& format, std::vector<std::string> names) {
  app.add_option("--format", format, "Output format")
      ->check(CLI::IsMember(std::move(names)))
      ->default_str("text");
}

std::function<int()> setup_check(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_format_option(app, options->format, report_format_names());
  return [options] { return run_check(*options); };
}

std::function<int()> setup_lint(CLI::App& app) {
  auto options = std::make_shared<LintOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_format_option(app, options->format, {"text", "json", "prompt"});
  return [options] { return run_lint(*options); };
}

std::function<int()> setup_review(CLI::App& app) {
  auto options = std::make_shared<ReviewOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  return [options] { return run_review(*options); };
}

std::function<int()> setup_diff(CLI::App& app) {
  auto options = std::make_shared<DiffOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  CLI::Option* file = app.add_option("--diff-file", options->diff_file,
                                     "Unified diff to read (\"-\" for standard input)")
                          ->type_name("FILE");
  CLI::Option* base =
      app.add_option("--base", options->base, "Compare the work tree against this git revision")
          ->type_name("REV");
  file->excludes(base);
  base->excludes(file);
  app.add_option("--base-manifest", options->base_manifest,
                 "The manifest before the change (default with --base: the one at REV)")
      ->type_name("FILE");
  add_format_option(app, options->format, {"text", "json", "prompt"});
  app.callback([file, base] {
    if (file->count() == 0 && base->count() == 0) {
      throw CLI::RequiredError("zandrel diff needs --diff-file FILE or --base REV");
    }
  });
  return [options] { return run_diff(*options); };
}

const Command COMMANDS[] = {
    {"check", "Trace every requirement to its evidence and report what is missing", setup_check},
    {"lint", "Check the quality of requirement titles", setup_lint},
    {"review", "Print a prompt asking an AI reviewer to judge every tag's placement", setup_review},
    {"diff", "Report the requirements and tags a change set touches", setup_diff},
};

int run(int argc, char** argv) {
  CLI::App app{"zandrel: requirements traceability for source repositories", "zandrel"};
  app.set_version_flag("--version", "zandrel " ZANDREL_VERSION);
  app.require_subcommand(1);
  std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
  for (const Command& command : COMMANDS) {
    CLI::App* sub = app.add_subcommand(command.name, command.description);
    runners.emplace_back(sub, command.setup(*sub));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);  // prints help, the version, or the usage error
    return code == 0 ? EXIT_CLEAN : EXIT_USAGE;
  }
  for (const auto& [sub, runner] : runners) {
    if (sub->parsed()) return runner();
  }
  return EXIT_USAGE;
}

}  // namespace
}  // namespace zandrel::cli

int main(int argc, char** argv) { return zandrel::cli::run(argc, argv); }
