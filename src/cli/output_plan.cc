/*
 * Turns raw --output strings into checked format and path pairs, and vets the path for
 * --baseline-update, stopping at the first broken rule. Both planners compare a path with the
 * command's input files first, then probe it with check_writable, whose resolved path tells
 * whether two options name the same file. plan_baseline_update takes the outputs that plan_outputs
 * returned, so plan_outputs has to run first.
 */
#include "cli/output_plan.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "common/file_write.h"

namespace zandrel::cli {
namespace {

std::string known_formats() {
  std::string names;
  for (const std::string& name : report_format_names()) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

}  // namespace

// [impl->ZR-OUTPUT-MULTI-001]
Result<std::vector<OutputFile>, UsageError> plan_outputs(const std::vector<std::string>& requests,
                                                         const std::vector<InputFile>& inputs) {
  std::vector<OutputFile> outputs;
  std::set<std::filesystem::path> files;
  for (const std::string& request : requests) {
    // Only the first '=' separates, so a path may contain more of them: "json=a=b" gives the name
    // "json" and the path "a=b". "json", "=a" and "json=" are all refused.
    const size_t eq = request.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == request.size()) {
      return UsageError{"--output '" + request + "' is not FORMAT=PATH"};
    }
    const std::string name = request.substr(0, eq);
    const ReportFormat* format = find_report_format(name);
    if (format == nullptr) {
      return UsageError{"--output '" + request + "': unknown format '" + name + "' (expected " +
                        known_formats() + ")"};
    }
    std::string path = request.substr(eq + 1);
    if (path == "-") {
      return UsageError{"--output '" + request +
                        "' names no file: standard output carries the --format report (use "
                        "--format " +
                        name + " to have this one there)"};
    }
    for (const InputFile& input : inputs) {
      std::error_code ec;
      // Compares the files themselves and not their spelling, which is how links to an input are
      // caught. When the comparison fails, for example because neither file exists, the path
      // counts as different and check_writable decides.
      if (std::filesystem::equivalent(path, input.path, ec) && !ec) {
        return UsageError{"--output '" + request + "' would overwrite " + input.path + ", " +
                          input.what + " this command reads"};
      }
    }
    // Probes by creating and removing a temporary file beside the target, whose own content stays
    // untouched.
    const Result<std::filesystem::path, WriteError> file = check_writable(path);
    if (!file.ok()) return UsageError{file.error().message};
    // The set holds resolved paths, so "out.json" and "./out.json" collide here.
    if (!files.insert(file.value()).second) {
      return UsageError{"--output '" + request + "' writes the same file as an earlier --output"};
    }
    outputs.push_back(OutputFile{format, std::move(path)});
  }
  return outputs;
}

Result<std::string, UsageError> plan_baseline_update(const std::string& path,
                                                     const std::vector<InputFile>& inputs,
                                                     const std::vector<OutputFile>& outputs) {
  if (path.empty()) return UsageError{"--baseline-update '' names no file"};
  const std::string option = "--baseline-update '" + path + "'";
  for (const InputFile& input : inputs) {
    std::error_code ec;
    if (std::filesystem::equivalent(path, input.path, ec) && !ec) {
      return UsageError{option + " would overwrite " + input.path + ", " + input.what +
                        " this command reads"};
    }
  }
  const Result<std::filesystem::path, WriteError> file = check_writable(path);
  if (!file.ok()) return UsageError{file.error().message};
  for (const OutputFile& output : outputs) {
    // OutputFile keeps the path as given, so it is resolved again to be comparable with `file`.
    const Result<std::filesystem::path, WriteError> other = check_writable(output.path);
    if (other.ok() && other.value() == file.value()) {
      return UsageError{option + " writes the same file as --output '" +
                        std::string(output.format->name) + "=" + output.path + "'"};
    }
  }
  return path;
}

}  // namespace zandrel::cli
