// The zandrel command: a thin front end over the library. Each subcommand
// lives in its own file and is listed once in the table below.
#include <cstdio>

#include "cli/cli.h"

#ifndef ZANDREL_VERSION
#define ZANDREL_VERSION "0.0.0"
#endif

namespace zandrel::cli {
namespace {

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
