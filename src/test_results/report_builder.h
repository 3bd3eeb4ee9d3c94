// Turns the elements of a JUnit-style XML document, as a parser meets them,
// into test case records: which elements hold test cases, how each case
// ended, its place in the code and its requirement properties. Knows no
// parser; the reader drives it with expat, and a benchmark with another.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_store.h"
#include "zandrel/test_results.h"

namespace zandrel {

// The deepest nesting of elements a result file may have. Real reports nest
// three to five deep; a few suites inside suites stay far below this.
inline constexpr size_t MAX_RESULT_DEPTH = 256;

// The most bytes of a failure, error or skip message that are kept.
inline constexpr size_t MAX_MESSAGE_BYTES = 500;

// One attribute of an element, as the parser hands it over (entities and
// character references already replaced).
struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

// Why the builder refuses an element.
enum class BuildStop {
  NotAReport,  // the root is neither <testsuites> nor <testsuite>
  TooDeep,     // the element is nested deeper than MAX_RESULT_DEPTH
};

// The result children a test case may have, in rising order of what they
// say: a skip, a failure of the test's checks, an error outside them.
enum ResultChild { CHILD_SKIPPED = 0, CHILD_FAILURE = 1, CHILD_ERROR = 2, CHILD_KINDS = 3 };

// What a runner's status and result attributes say of a test case.
struct RunnerStatus {
  bool not_run = false;  // status="notrun" or "disabled"
  bool skipped = false;  // status="skipped", result="skipped" or "suppressed"
  bool failed = false;   // status="fail" or "failed"
};

// What the builder has seen of the test case that is open. Kept between
// cases, so that its buffers are reused.
struct OpenTestCase {
  TestCaseResult result;  // its texts kept, but for the message and the ids
  RunnerStatus status;
  bool seen[CHILD_KINDS] = {};
  std::string message[CHILD_KINDS];  // each kind's first message, or its text
  std::string requirements;          // the ids so far, joined by single spaces
};

// Collects the test cases of one document, fed its elements in document
// order. Elements it does not know are passed over with all they hold.
class ReportBuilder {
 public:
  // Every case built is appended to `cases`, with `result_file` as its
  // result_file and its texts kept in `store`; both outlive the builder,
  // and the store the cases.
  ReportBuilder(uint32_t result_file, TextStore& store, std::vector<TestCaseResult>& cases)
      : result_file_(result_file), store_(store), cases_(cases) {}

  // An element opens. Returns why the document cannot be read from here on
  // (the caller stops the parse), or nothing.
  std::optional<BuildStop> start_element(std::string_view name,
                                         std::span<const XmlAttribute> attributes);
  // Whether the builder wants the character data of the element that is
  // open: a parser may pass over the text of any other.
  bool wants_text() const { return collecting_ >= 0 || collecting_property_; }
  // Character data inside the element that is open (any piece of it).
  void text(std::string_view piece);
  // The element that is open closes.
  void end_element();

 private:
  // What an open element is, as far as the builder cares.
  enum class Kind { Suite, Case, Outcome, Properties, Property, Other };
  void open_case(std::span<const XmlAttribute> attributes);
  void open_outcome(ResultChild child, std::span<const XmlAttribute> attributes);
  void open_property(std::span<const XmlAttribute> attributes);
  void add_property(std::string_view name, std::string_view value);
  void close_case();
  // `text` kept in the store, or `last` when it holds the same text; then
  // `last` is that view.
  std::string_view keep(std::string_view text, std::string_view& last);

  uint32_t result_file_;
  TextStore& store_;
  // The texts kept last: neighbouring cases mostly share their class name,
  // file and stage.
  std::string_view last_class_name_;
  std::string_view last_file_;
  std::string_view last_stage_;
  std::vector<Kind> open_;         // the open elements, outermost first
  size_t pytest_suites_open_ = 0;  // open suites named "pytest"
  std::vector<bool> suite_is_pytest_;
  OpenTestCase case_;    // the test case that is open, once one has opened
  int collecting_ = -1;  // the ResultChild whose text is gathered, or -1
  bool collecting_property_ = false;
  std::string property_name_;  // the open <property> that has no value attribute
  std::string property_text_;
  std::vector<TestCaseResult>& cases_;
};

// The first line of `text` that is not blank, without the white space
// around it, cut to at most MAX_MESSAGE_BYTES at a character boundary: a
// view of `text`.
std::string_view first_message_line(std::string_view text);

}  // namespace zandrel
