// The zandrel command: a thin front end over the library. This file reads
// the command line: each subcommand is one row of the table below, with the
// function that declares its options; the subcommands themselves live in
// their own files and know nothing of how their options were read.
#include <CLI/CLI.hpp>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "common/file_write.h"
#include "common/nearest.h"
#include "common/text.h"
#include "output/terminal.h"
#include "scan/parallel_scan.h"
#include "trace/gate.h"
#include "zandrel/output/formats.h"
#include "zandrel/version.h"

namespace zandrel::cli {
namespace {

// One subcommand: `setup` adds its options to `app` and returns the function
// that runs it once the command line has been parsed.
struct Command {
  const char* name;
  const char* description;
  std::function<int()> (*setup)(CLI::App& app);
  // Without --root, the repository is the nearest directory upwards that
  // holds a manifest. A command that creates the manifest searches nothing.
  bool finds_root = true;
};

void add_root_option(CLI::App& app, std::string& root) {
  app.add_option("--root", root,
                 "Repository root holding zandrel.toml (default: searched upwards from here)")
      ->type_name("DIR");
}

void add_strict_flag(CLI::App& app, bool& strict) {
  app.add_flag("--strict", strict, "Treat manifest warnings as errors (exit status 2)");
}

void add_jobs_option(CLI::App& app, unsigned& jobs) {
  app.add_option("--jobs", jobs, "Threads reading files (default: every core available)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && text.size() <= 3 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits && std::stoul(text) >= 1 && std::stoul(text) <= MAX_SCAN_JOBS) return "";
            return "'" + text + "' is not a number of threads from 1 to " +
                   std::to_string(MAX_SCAN_JOBS);
          },
          // No description: the help shows the type name alone ("--jobs N").
          ""));
}

// "html report", "markdown and html reports": the formats that read
// `field`, for help texts.
std::string formats_reading(ContextField field) {
  const std::vector<std::string> names = report_formats_reading(field);
  return join_as_list(names, "and") + (names.size() == 1 ? " report" : " reports");
}

void add_test_results_option(CLI::App& app, std::vector<std::string>& paths) {
  app.add_option("--test-results", paths,
                 "Test results (JUnit XML) to bind to the tags: a file, or every .xml file of a "
                 "directory or glob (repeatable; replaces [tests] results)")
      ->type_name("PATH")
      ->type_size(1)
      ->allow_extra_args(false);
}

void add_today_option(CLI::App& app, std::optional<std::string>& today) {
  app.add_option_function<std::string>(
         "--today", [&today](const std::string& day) { today = day; },
         "Judge waiver expiry dates as on this day (default: today's date in UTC)")
      ->type_name("YYYY-MM-DD");
}

void add_format_option(CLI::App& app, std::string& format, std::vector<std::string> names) {
  app.add_option("--format", format, "Output format")
      ->check(CLI::IsMember(std::move(names)))
      ->default_str("text");
}

void add_fail_on_option(CLI::App& app, std::string& fail_on) {
  app.add_option("--fail-on", fail_on,
                 "Exit 1 only for a finding of at least this severity; never: report only")
      ->check(CLI::IsMember(
          std::vector<std::string>(std::begin(FAIL_ON_NAMES), std::end(FAIL_ON_NAMES))))
      ->default_str("could");
}

std::function<int()> setup_check(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_jobs_option(app, options->jobs);
  add_format_option(app, options->format, report_format_names());
  app.add_option("--title", options->title,
                 "Heading of the " + formats_reading(ContextField::TITLE) +
                     " (default: the root directory's name)")
      ->type_name("TEXT");
  app.add_option("--link-template", options->link_template,
                 "Link each source location of the " +
                     formats_reading(ContextField::LINK_TEMPLATE) +
                     " to this http(s) URL, with {path}, {line} and {commit} filled in")
      ->type_name("TEMPLATE");
  app.add_option("--output", options->outputs,
                 "Also write the report in FORMAT to the file PATH (repeatable)")
      ->type_name("FORMAT=PATH")
      ->type_size(1)
      ->allow_extra_args(false);
  add_fail_on_option(app, options->fail_on);
  app.add_option_function<std::string>(
         "--baseline", [options](const std::string& file) { options->baseline = file; },
         "JSON report of an earlier run: only findings it lacks count for --fail-on")
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--baseline-update",
         [options](const std::string& file) { options->baseline_update = file; },
         "Write the baseline without the findings fixed since it was made to FILE "
         "(needs --baseline)")
      ->type_name("FILE");
  app.add_option("--color", options->color,
                 "Colour the text listing: auto (on a terminal), always, never")
      ->check(CLI::IsMember(
          std::vector<std::string>(std::begin(COLOR_MODE_NAMES), std::end(COLOR_MODE_NAMES))))
      ->default_str("auto");
  add_test_results_option(app, options->test_results);
  add_today_option(app, options->today);
  return [options] { return run_check(*options); };
}

std::function<int()> setup_lint(CLI::App& app) {
  auto options = std::make_shared<LintOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_format_option(app, options->format, {"text", "json", "prompt"});
  add_fail_on_option(app, options->fail_on);
  return [options] { return run_lint(*options); };
}

std::function<int()> setup_review(CLI::App& app) {
  auto options = std::make_shared<ReviewOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_jobs_option(app, options->jobs);
  add_test_results_option(app, options->test_results);
  add_today_option(app, options->today);
  return [options] { return run_review(*options); };
}

std::function<int()> setup_diff(CLI::App& app) {
  auto options = std::make_shared<DiffOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_jobs_option(app, options->jobs);
  CLI::Option* file = app.add_option("--diff-file", options->diff_file,
                                     "Unified diff to read (\"-\" for standard input)")
                          ->type_name("FILE");
  CLI::Option* base =
      app.add_option("--base", options->base, "Compare the work tree against this git revision")
          ->type_name("REV");
  file->excludes(base);
  base->excludes(file);
  CLI::Option* base_manifest =
      app.add_option("--base-manifest", options->base_manifest,
                     "The manifest before the change (default with --base: the one at REV)")
          ->type_name("FILE");
  add_format_option(app, options->format, {"text", "json", "prompt"});
  add_test_results_option(app, options->test_results);
  add_today_option(app, options->today);
  app.callback([file, base, base_manifest, options] {
    if (file->count() == 0 && base->count() == 0) {
      throw CLI::ValidationError("zandrel diff needs --diff-file FILE or --base REV");
    }
    if (file->count() != 0 && options->diff_file.empty()) {
      throw CLI::ValidationError("zandrel diff: --diff-file needs a file name, or \"-\"");
    }
    if (base_manifest->count() != 0 && options->base_manifest.empty()) {
      throw CLI::ValidationError("zandrel diff: --base-manifest needs a file name, or \"-\"");
    }
    if (options->diff_file == "-" && options->base_manifest == "-") {
      throw CLI::ValidationError(
          "zandrel diff: --diff-file and --base-manifest cannot both read standard input");
    }
  });
  return [options] { return run_diff(*options); };
}

std::function<int()> setup_init(CLI::App& app) {
  auto options = std::make_shared<InitOptions>();
  app.add_option("--root", options->root,
                 "Directory to create zandrel.toml in (default: the current directory)")
      ->type_name("DIR");
  app.add_flag("--from-tags", options->from_tags,
               "Also declare every requirement id that tags under the root already use");
  app.add_option("--id-prefix", options->id_prefixes,
                 "A prefix requirement ids start with, written to [scan] id_prefixes and "
                 "looked for by --from-tags (repeatable; default: REQ-)")
      ->type_name("PREFIX")
      ->type_size(1)
      ->allow_extra_args(false);
  return [options] { return run_init(*options); };
}

std::function<int()> setup_ack(CLI::App& app) {
  auto options = std::make_shared<AckOptions>();
  add_root_option(app, options->root);
  add_strict_flag(app, options->strict);
  add_jobs_option(app, options->jobs);
  app.add_option("ids", options->ids, "Requirements to acknowledge (the rest of the lock is kept)")
      ->type_name("ID");
  app.add_flag("--all", options->all, "Acknowledge every requirement the manifest declares");
  app.add_flag("--dry-run", options->dry_run,
               "Write nothing; list what would change (with no ID, as with --all)");
  return [options] { return run_ack(*options); };
}

const Command COMMANDS[] = {
    {"check", "Trace every requirement to its evidence and report what is missing", setup_check},
    {"lint", "Check the quality of requirement titles", setup_lint},
    {"review", "Print a prompt asking an AI reviewer to judge every tag's placement", setup_review},
    {"diff", "Report the requirements and tags a change set touches", setup_diff},
    {"init", "Create a starter zandrel.toml", setup_init, false},
    {"ack", "Acknowledge requirements' wording and evidence in zandrel.lock", setup_ack},
};

// The first argument that is no option, when it names no command: the
// parser would only say that a subcommand is required.
std::optional<std::string_view> unknown_command(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with('-')) continue;
    for (const Command& command : COMMANDS) {
      if (arg == command.name) return std::nullopt;
    }
    return arg;
  }
  return std::nullopt;
}

int report_unknown_command(std::string_view word) {
  std::vector<std::string_view> names;
  for (const Command& command : COMMANDS) names.emplace_back(command.name);
  std::string message = "zandrel: unknown command '" + std::string(word) + "'";
  if (const std::optional<std::string_view> near = nearest_name(word, names)) {
    return fail(message + "; did you mean '" + std::string(*near) + "'?");
  }
  message += "; the commands are";
  for (size_t i = 0; i < names.size(); ++i) {
    message += (i == 0 ? " " : ", ") + std::string(names[i]);
  }
  return fail(message);
}

// The long option names `app` takes, without their leading "--".
std::vector<std::string> long_option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back(name);
  }
  return names;
}

// For arguments the parser did not expect: when one is a long option close
// to one that `app` takes, the message suggesting it ("zandrel check:
// unknown option '--formt'; did you mean '--format'?"); otherwise nothing,
// and the parser's own message stands.
std::optional<std::string> option_suggestion(const CLI::App& app,
                                             const std::vector<std::string>& extras) {
  const std::vector<std::string> names = long_option_names(app);
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (const std::string& extra : extras) {
    if (!extra.starts_with("--") || extra.size() == 2) continue;
    const std::string word = extra.substr(2, extra.find('=') - 2);
    const std::optional<std::string_view> near = nearest_name(word, views);
    if (!near || *near == word) continue;
    const std::string command =
        app.get_parent() == nullptr ? "zandrel" : "zandrel " + app.get_name();
    return command + ": unknown option '--" + word + "'; did you mean '--" + std::string(*near) +
           "'?";
  }
  return std::nullopt;
}

int run(int argc, char** argv) {
  if (const std::optional<std::string_view> word = unknown_command(argc, argv)) {
    return report_unknown_command(*word);
  }
  CLI::App app{"zandrel: requirements traceability for source repositories", "zandrel"};
  app.set_version_flag("--version", "zandrel " + std::string(version()));
  app.require_subcommand(1);
  std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
  for (const Command& command : COMMANDS) {
    CLI::App* sub = app.add_subcommand(command.name, command.description);
    runners.emplace_back(sub, command.setup(*sub));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A usage error with a mistyped option among the arguments left over
    // names the option meant, whatever else the parser found wrong.
    if (e.get_exit_code() != 0) {
      const CLI::App* parsed = &app;
      for (const auto& [sub, runner] : runners) {
        if (sub->parsed()) parsed = sub;
      }
      if (const std::optional<std::string> suggestion =
              option_suggestion(*parsed, app.remaining(true))) {
        return fail(*suggestion);
      }
    }
    const int code = app.exit(e);  // prints help, the version, or the usage error
    if (!std::cout.flush()) {
      return fail("zandrel: cannot write to standard output: " + os_error_text(errno));
    }
    return code == 0 ? EXIT_CLEAN : EXIT_USAGE;
  }
  for (size_t i = 0; i < runners.size(); ++i) {
    const auto& [sub, runner] = runners[i];
    if (!sub->parsed()) continue;
    CLI::Option* root = sub->get_option_no_throw("--root");
    if (COMMANDS[i].finds_root && root != nullptr && root->count() == 0) {
      const std::optional<std::string> found = find_root_or_report();
      if (!found) return EXIT_USAGE;
      root->default_val(*found);
    }
    const int status = runner();
    if (const std::optional<WriteError> failure = stdout_failure()) {
      return fail("zandrel " + sub->get_name() + ": " + failure->message);
    }
    return status;
  }
  return EXIT_USAGE;
}

}  // namespace

// What the command says when memory runs out, on whichever thread.
constexpr std::string_view OUT_OF_MEMORY_MESSAGE = "zandrel: out of memory";

// The terminate handler in place before end_out_of_memory_or_abort.
std::terminate_handler previous_terminate = nullptr;

// The terminate handler: memory that ran out on a thread other than the
// main one (a scanning thread) ends the command as it does on the main one,
// with OUT_OF_MEMORY_MESSAGE and EXIT_USAGE; anything else goes to the
// handler that was there before.
[[noreturn]] void end_out_of_memory_or_abort() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      fail(OUT_OF_MEMORY_MESSAGE);
      std::_Exit(EXIT_USAGE);
    } catch (...) {
    }
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace zandrel::cli

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A large manifest is parsed into a million small nodes that are freed
  // together; glibc's "fast bins" would hold them back and sort them all out
  // on the next large allocation, which costs more than freeing each at once.
  mallopt(M_MXFAST, 0);
#endif
  zandrel::cli::guard_standard_descriptors();
  zandrel::remove_temporary_files_on_signals();
  zandrel::cli::previous_terminate = std::set_terminate(zandrel::cli::end_out_of_memory_or_abort);
  try {
    return zandrel::cli::run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Unwound: every temporary file is gone and nothing was half-written.
    return zandrel::cli::fail(zandrel::cli::OUT_OF_MEMORY_MESSAGE);
  }
}
