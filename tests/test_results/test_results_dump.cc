// Prints the test cases of result files, one a line with tab-separated
// fields (name, classname, file, line, outcome, message, requirements joined
// by ",", stage), so that scripts can hold a real runner's file against the
// reader. Exits 2 with the error when the files cannot be read.
//
//   test_results_dump FILE...
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/test_results.h"

namespace {

const char* outcome_text(zandrel::TestOutcome outcome) {
  switch (outcome) {
    case zandrel::TestOutcome::Passed:
      return "passed";
    case zandrel::TestOutcome::Failed:
      return "failed";
    case zandrel::TestOutcome::Errored:
      return "errored";
    case zandrel::TestOutcome::Skipped:
      return "skipped";
    case zandrel::TestOutcome::NotRun:
      return "notrun";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::filesystem::path> files(argv + 1, argv + argc);
  const auto results = zandrel::read_test_results(files);
  if (!results.ok()) {
    std::fprintf(stderr, "%s\n", results.error().message.c_str());
    return 2;
  }
  for (const zandrel::TestCaseResult& c : results.value().cases) {
    std::string requirements;
    for (const std::string_view id : zandrel::requirement_ids(c)) {
      requirements.append(requirements.empty() ? "" : ",").append(id);
    }
    std::string line;
    for (const std::string_view field : {c.name, c.class_name, c.file}) line.append(field) += '\t';
    line.append(std::to_string(c.line)).append("\t").append(outcome_text(c.outcome)) += '\t';
    line.append(c.message).append("\t").append(requirements).append("\t").append(c.stage) += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
