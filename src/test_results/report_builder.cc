#include "test_results/report_builder.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace zandrel {
namespace {

std::string_view attribute(std::span<const XmlAttribute> attributes, std::string_view name) {
  for (const XmlAttribute& a : attributes) {
    if (a.name == name) return a.value;
  }
  return {};
}

bool has_attribute(std::span<const XmlAttribute> attributes, std::string_view name) {
  for (const XmlAttribute& a : attributes) {
    if (a.name == name) return true;
  }
  return false;
}

// A decimal line number, or nothing for any other text.
std::optional<uint64_t> parse_line(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// pytest's classname for a case collected from `file` ("tests/test_a.py"):
// the module path "tests.test_a", then "." and the class names, if any.
bool is_pytest_classname(std::string_view file, std::string_view class_name) {
  if (!file.ends_with(".py")) return false;
  std::string module(file.substr(0, file.size() - 3));
  for (char& c : module) {
    if (c == '/' || c == '\\') c = '.';
  }
  if (!class_name.starts_with(module)) return false;
  return class_name.size() == module.size() || class_name[module.size()] == '.';
}

// How a test case ended, from what its runner wrote. The first row that
// applies decides:
//
//   an <error> child                           Errored
//   a <failure> child                          Failed
//   a <skipped> child                          Skipped
//   status="notrun" or status="disabled"       NotRun   GoogleTest's disabled
//                                                       tests, CTest's disabled
//   status="skipped", or result="skipped" or
//     result="suppressed"                      Skipped  GoogleTest
//   status="fail" or status="failed"           Failed   CTest
//   anything else, or nothing at all           Passed   the JUnit convention
//
// So GoogleTest's DISABLED_ test (status="notrun" result="suppressed") is
// NotRun, its GTEST_SKIP() (status="run" result="skipped" with a <skipped>)
// is Skipped, and CTest's skipped test (status="notrun" with a <skipped>) is
// Skipped. Retries some runners record (<flakyFailure>, <rerunFailure>) are
// not results: the case's own children and attributes decide.
TestOutcome outcome_of(const bool (&seen)[CHILD_KINDS], RunnerStatus status) {
  if (seen[CHILD_ERROR]) return TestOutcome::Errored;
  if (seen[CHILD_FAILURE]) return TestOutcome::Failed;
  if (seen[CHILD_SKIPPED]) return TestOutcome::Skipped;
  if (status.not_run) return TestOutcome::NotRun;
  if (status.skipped) return TestOutcome::Skipped;
  if (status.failed) return TestOutcome::Failed;
  return TestOutcome::Passed;
}

RunnerStatus runner_status(std::string_view status, std::string_view runner_result) {
  return RunnerStatus{
      .not_run = status == "notrun" || status == "disabled",
      .skipped = status == "skipped" || runner_result == "skipped" || runner_result == "suppressed",
      .failed = status == "fail" || status == "failed",
  };
}

// Appends the ids of a "requirements" property to `ids`, each after a
// space when `ids` is not empty: its words, split at commas and white space.
void add_ids(std::string_view value, std::string& ids) {
  const auto add = [&](std::string_view id) {
    if (!ids.empty()) ids += ' ';
    ids += id;
  };
  const bool ascii = std::all_of(value.begin(), value.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    std::string words(value);
    std::replace(words.begin(), words.end(), ',', ' ');
    for (const std::string_view id : split_white_space(words)) add(id);
    return;
  }
  // The same split without a copy, for the text nearly every file holds.
  const auto separates = [](char c) { return c == ',' || c == ' ' || (c >= 0x09 && c <= 0x0D); };
  size_t at = 0;
  while (at < value.size()) {
    if (separates(value[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < value.size() && !separates(value[at])) ++at;
    add(value.substr(start, at - start));
  }
}

// Text gathered for a message beyond this is never needed: the message is
// its first non-blank line, at most MAX_MESSAGE_BYTES of it.
constexpr size_t MAX_GATHERED_BYTES = 8 * MAX_MESSAGE_BYTES;

void gather(std::string& into, std::string_view piece) {
  if (into.size() >= MAX_GATHERED_BYTES) return;
  into.append(piece.substr(0, MAX_GATHERED_BYTES - into.size()));
}

}  // namespace

std::string_view first_message_line(std::string_view text) {
  for (;;) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = trim_white_space(text.substr(0, end));
    if (!line.empty() || end == std::string_view::npos) {
      if (line.size() <= MAX_MESSAGE_BYTES) return line;
      // Back up to the start of the character the limit falls in.
      size_t cut = MAX_MESSAGE_BYTES;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      return line.substr(0, cut);
    }
    text.remove_prefix(end + 1);
  }
}

std::optional<BuildStop> ReportBuilder::start_element(std::string_view name,
                                                      std::span<const XmlAttribute> attributes) {
  if (open_.size() >= MAX_RESULT_DEPTH) return BuildStop::TooDeep;
  const bool is_suite = name == "testsuites" || name == "testsuite";
  if (open_.empty() && !is_suite) return BuildStop::NotAReport;

  const Kind parent = open_.empty() ? Kind::Other : open_.back();
  const bool inside_other = !open_.empty() && parent == Kind::Other;
  Kind kind = Kind::Other;
  if (inside_other) {
    // Whatever an unknown element holds is passed over.
  } else if (is_suite && (open_.empty() || parent == Kind::Suite)) {
    kind = Kind::Suite;
    const bool pytest = attribute(attributes, "name") == "pytest";
    suite_is_pytest_.push_back(pytest);
    pytest_suites_open_ += pytest ? 1 : 0;
  } else if (name == "testcase" && parent == Kind::Suite) {
    kind = Kind::Case;
    open_case(attributes);
  } else if (parent == Kind::Case && (name == "failure" || name == "error" || name == "skipped")) {
    kind = Kind::Outcome;
    open_outcome(name == "error"     ? CHILD_ERROR
                 : name == "failure" ? CHILD_FAILURE
                                     : CHILD_SKIPPED,
                 attributes);
  } else if (parent == Kind::Case && name == "properties") {
    kind = Kind::Properties;
  } else if (parent == Kind::Properties && name == "property") {
    kind = Kind::Property;
    open_property(attributes);
  }
  open_.push_back(kind);
  return std::nullopt;
}

void ReportBuilder::text(std::string_view piece) {
  if (open_.empty()) return;
  if (open_.back() == Kind::Outcome && collecting_ >= 0) {
    gather(case_.message[collecting_], piece);
  } else if (open_.back() == Kind::Property && collecting_property_) {
    gather(property_text_, piece);
  }
}

void ReportBuilder::end_element() {
  const Kind kind = open_.back();
  open_.pop_back();
  switch (kind) {
    case Kind::Suite:
      pytest_suites_open_ -= suite_is_pytest_.back() ? 1 : 0;
      suite_is_pytest_.pop_back();
      break;
    case Kind::Case:
      close_case();
      break;
    case Kind::Outcome:
      collecting_ = -1;
      break;
    case Kind::Property:
      if (collecting_property_) add_property(property_name_, property_text_);
      collecting_property_ = false;
      break;
    case Kind::Properties:
    case Kind::Other:
      break;
  }
}

void ReportBuilder::open_case(std::span<const XmlAttribute> attributes) {
  TestCaseResult& r = case_.result;
  r = TestCaseResult{};
  r.result_file = result_file_;
  std::string_view status;
  std::string_view runner_result;
  std::string_view line;
  bool has_status = false;
  std::string_view name;
  std::string_view class_name;
  std::string_view file;
  for (const XmlAttribute& a : attributes) {
    if (a.name == "name") {
      name = a.value;
    } else if (a.name == "classname") {
      class_name = a.value;
    } else if (a.name == "file") {
      file = a.value;
    } else if (a.name == "status") {
      status = a.value;
      has_status = true;
    } else if (a.name == "result") {
      runner_result = a.value;
    } else if (a.name == "line") {
      line = a.value;
    }
  }
  // The attributes' text is the parser's only while the element opens.
  r.class_name = keep(class_name, last_class_name_);
  r.file = keep(file, last_file_);
  std::string_view same_as_class = r.class_name;  // CTest names a case as its class
  r.name = keep(name, same_as_class);
  case_.status = runner_status(status, runner_result);
  for (int child = 0; child < CHILD_KINDS; ++child) {
    case_.seen[child] = false;
    case_.message[child].clear();
  }
  case_.requirements.clear();
  if (const std::optional<uint64_t> number = parse_line(line)) r.line = *number;
  // pytest (xunit1) writes the line counting from 0; GoogleTest and the
  // others that write one count from 1. A case is pytest's when it sits in
  // a suite named "pytest" (pytest's own name for its suite), or when its
  // classname is the module path of its ".py" file (tests/test_a.py gives
  // "tests.test_a" or "tests.test_a.TestClass"), which holds under a suite
  // name set with junit_suite_name too. pytest never writes a status.
  const bool pytest =
      !has_status && (pytest_suites_open_ > 0 || is_pytest_classname(r.file, r.class_name));
  if (pytest && parse_line(line)) ++r.line;
  // Older GoogleTest versions write RecordProperty values as attributes of
  // the case itself.
  for (const XmlAttribute& a : attributes) {
    if (a.name == "requirements" || a.name == "stage") add_property(a.name, a.value);
  }
}

void ReportBuilder::open_outcome(ResultChild child, std::span<const XmlAttribute> attributes) {
  OpenTestCase& c = case_;
  if (c.seen[child]) return;  // the first of each kind speaks for it
  c.seen[child] = true;
  const std::string_view message = attribute(attributes, "message");
  if (!trim_white_space(message).empty()) {
    c.message[child].assign(first_message_line(message));
  } else {
    collecting_ = child;
  }
}

void ReportBuilder::open_property(std::span<const XmlAttribute> attributes) {
  const std::string_view name = attribute(attributes, "name");
  if (has_attribute(attributes, "value")) {
    add_property(name, attribute(attributes, "value"));
    return;
  }
  // Some runners write the value as the element's text.
  collecting_property_ = true;
  property_name_ = name;
  property_text_.clear();
}

void ReportBuilder::add_property(std::string_view name, std::string_view value) {
  TestCaseResult& r = case_.result;
  if (name == "stage") {
    r.stage = keep(trim_white_space(value), last_stage_);
  } else if (name == "requirements") {
    add_ids(value, case_.requirements);
  }
}

void ReportBuilder::close_case() {
  OpenTestCase& c = case_;
  c.result.outcome = outcome_of(c.seen, c.status);
  for (int child = CHILD_ERROR; child >= CHILD_SKIPPED; --child) {
    if (c.seen[child]) {
      c.result.message = store_.keep(first_message_line(c.message[child]));
      break;
    }
  }
  c.result.requirements = store_.keep(c.requirements);
  cases_.push_back(c.result);
}

std::string_view ReportBuilder::keep(std::string_view text, std::string_view& last) {
  if (text != last) last = store_.keep(text);
  return last;
}

}  // namespace zandrel
