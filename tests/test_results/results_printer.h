// Readable test failures for test result records: gtest prints a record
// field by field instead of as bytes.
#pragma once

#include <ostream>

#include "zandrel/test_results.h"

namespace zandrel {

inline void PrintTo(TestOutcome outcome, std::ostream* out) { *out << outcome_name(outcome); }

inline void PrintTo(const TestCaseResult& c, std::ostream* out) {
  *out << "{name=\"" << c.name << "\" class=\"" << c.class_name << "\" file=\"" << c.file
       << "\" line=" << c.line << " " << outcome_name(c.outcome) << " message=\"" << c.message
       << "\" requirements=\"" << c.requirements << "\" stage=\"" << c.stage
       << "\" result_file=" << c.result_file << "}";
}

}  // namespace zandrel
