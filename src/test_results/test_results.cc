// Reading result files with expat, a streaming parser: each file is parsed
// a piece at a time as it is read, and elements go to the ReportBuilder as
// they are met, so that neither the file nor a tree of it is ever held.
//
// expat or pugixml: bench/test_results_bench.cc reads one generated file of
// 100,000 GoogleTest-shaped cases (44.1 MiB) both ways, in turns in one run,
// building the same records with the same ReportBuilder (median processor
// time of 5 rounds; memory: growth of the peak in a child process):
//
//   read the bytes alone   0.209 s   0.81 x expat    44.3 MiB
//   read + expat           0.257 s   1.00 x          26.4 MiB
//   read + pugixml         0.485 s   1.89 x         142.2 MiB
//
// pugixml parses only a document held whole, beside its tree: on the
// machine measured, where touching fresh memory costs 11 us or more a page,
// holding the bytes alone costs nearly as much as expat's whole parse of
// them piece by piece, and pugixml's parse beyond that more than all of
// it. pugixml also lacks what the reader relies on: it accepts some
// malformed documents (a repeated attribute), has no line and column for an
// error, and passes a DTD's internal subset and undefined entities over in
// silence, where expat reports each as an event the reader can refuse.
// Every refusal below comes from the parser itself.
#include "zandrel/test_results.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "common/read_file.h"
#include "common/text_store.h"
#include "test_results/report_builder.h"

namespace zandrel {
namespace {

// expat takes its input as int-sized pieces; this one also keeps the
// parser's buffer small.
constexpr size_t MAX_PARSE_BYTES = size_t{4} << 20;

// What the handlers share with the parse that runs them.
struct ParseState {
  ParseState(uint32_t file, TextStore& store, std::vector<TestCaseResult>& cases)
      : builder(file, store, cases) {}
  XML_Parser parser = nullptr;
  ReportBuilder builder;
  std::vector<XmlAttribute> attributes;  // reused for every element
  // Set when a handler stops the parse: why, and where.
  bool stopped = false;
  std::optional<BuildStop> stop;  // a stop the builder asked for, or one of ours
  std::string located_message;    // the message of a located stop
  std::string root_name;          // the root of a document that is not a report
  uint64_t line = 0;
  uint64_t column = 0;
};

void stop_at(ParseState& state, std::string message) {
  if (state.stopped) return;
  state.stopped = true;
  state.located_message = std::move(message);
  state.line = XML_GetCurrentLineNumber(state.parser);
  state.column = XML_GetCurrentColumnNumber(state.parser) + 1;
  XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  ParseState& state = *static_cast<ParseState*>(data);
  if (!state.stopped) state.builder.text(std::string_view(text, static_cast<size_t>(length)));
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  ParseState& state = *static_cast<ParseState*>(data);
  if (state.stopped) return;
  state.attributes.clear();
  for (size_t i = 0; atts[i] != nullptr; i += 2) {
    state.attributes.push_back({atts[i], atts[i + 1]});
  }
  const std::optional<BuildStop> stop = state.builder.start_element(name, state.attributes);
  if (!stop) {
    // Most text (the white space between elements) is wanted by no one.
    XML_SetCharacterDataHandler(state.parser, state.builder.wants_text() ? on_text : nullptr);
    return;
  }
  if (*stop == BuildStop::NotAReport) {
    state.stopped = true;
    state.stop = stop;
    state.root_name = name;
    XML_StopParser(state.parser, XML_FALSE);
    return;
  }
  stop_at(state, "elements nested deeper than " + std::to_string(MAX_RESULT_DEPTH));
}

void XMLCALL on_end(void* data, const XML_Char*) {
  ParseState& state = *static_cast<ParseState*>(data);
  if (state.stopped) return;
  state.builder.end_element();
  XML_SetCharacterDataHandler(state.parser, state.builder.wants_text() ? on_text : nullptr);
}

// A DTD's internal subset is where entities are declared, and entities are
// how a small document grows without bound; no test runner writes one.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                        int has_internal_subset) {
  if (has_internal_subset) {
    stop_at(*static_cast<ParseState*>(data),
            "a document type declaration with an internal subset is not accepted");
  }
}

void XMLCALL on_entity_declaration(void* data, const XML_Char* name, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
  stop_at(*static_cast<ParseState*>(data),
          std::string("entity declarations are not accepted ('") + name + "')");
}

// expat passes over a reference to an entity it has no declaration for when
// the document names an external DTD it does not read; such text cannot be
// read faithfully.
void XMLCALL on_skipped_entity(void* data, const XML_Char* name, int) {
  stop_at(*static_cast<ParseState*>(data), std::string("undefined entity '&") + name + ";'");
}

using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)>;

// One document parsed as it arrives, piece by piece, as the file at index
// `file` of a reading whose texts `store` keeps: its cases are appended to
// `cases`.
class CaseParser {
 public:
  CaseParser(uint32_t file, TextStore& store, std::vector<TestCaseResult>& cases)
      : state_(std::make_unique<ParseState>(file, store, cases)),
        parser_(XML_ParserCreate(nullptr), XML_ParserFree) {
    ZANDREL_CHECK(parser_ != nullptr, "expat could not allocate a parser");
    state_->parser = parser_.get();
    XML_SetUserData(state_->parser, state_.get());
    XML_SetElementHandler(state_->parser, on_start, on_end);
    XML_SetStartDoctypeDeclHandler(state_->parser, on_doctype);
    XML_SetEntityDeclHandler(state_->parser, on_entity_declaration);
    XML_SetSkippedEntityHandler(state_->parser, on_skipped_entity);
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  // Parses the next piece of the document; `last` when it ends there.
  // Returns false once the parse has stopped, with nothing more to read.
  bool feed(std::string_view piece, bool last) {
    do {
      const size_t n = std::min(piece.size(), MAX_PARSE_BYTES);
      const bool final = last && n == piece.size();
      if (XML_Parse(state_->parser, piece.data(), static_cast<int>(n), final) != XML_STATUS_OK) {
        failed_ = true;
        return false;
      }
      piece.remove_prefix(n);
    } while (!piece.empty());
    return true;
  }

  // Why the document fed whole cannot be read, `path` naming it, or
  // nothing when it can.
  std::optional<TestResultsError> finish(std::string_view path) {
    const ParseState& state = *state_;
    const std::string prefix = "test results: " + std::string(path) + ":";
    if (state.stopped && state.stop == BuildStop::NotAReport) {
      return TestResultsError{prefix + " not a JUnit XML report (root element <" + state.root_name +
                              ">)"};
    }
    if (state.stopped) {
      return TestResultsError{prefix + std::to_string(state.line) + ":" +
                              std::to_string(state.column) + ": " + state.located_message};
    }
    if (failed_) {
      const XML_Error code = XML_GetErrorCode(state.parser);
      return TestResultsError{prefix + std::to_string(XML_GetCurrentLineNumber(state.parser)) +
                              ":" + std::to_string(XML_GetCurrentColumnNumber(state.parser) + 1) +
                              ": " + XML_ErrorString(code)};
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<ParseState> state_;  // where the handlers find it
  ParserPtr parser_;
  bool failed_ = false;
};

}  // namespace

Result<TestResults, TestResultsError> parse_test_results(std::string_view xml,
                                                         std::string_view path) {
  TestResults results;
  auto store = std::make_shared<TextStore>();
  CaseParser parser(0, *store, results.cases);
  parser.feed(xml, true);
  if (std::optional<TestResultsError> error = parser.finish(path)) return *std::move(error);
  results.files.emplace_back(path);
  results.storage = std::move(store);
  return results;
}

// Each file is parsed as it is read, a piece at a time, so that a large
// file is never held whole (bench/test_results_bench.cc: holding it cost
// more than parsing it).
Result<TestResults, TestResultsError> read_test_results(
    const std::vector<std::filesystem::path>& files) {
  TestResults results;
  auto store = std::make_shared<TextStore>();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = files[i].string();
    CaseParser parser(static_cast<uint32_t>(i), *store, results.cases);
    bool parsing = true;
    const Result<uint64_t, ReadError> read = read_regular_file_in_pieces(
        files[i], [&](std::string_view piece) { return parsing = parser.feed(piece, false); });
    if (!read.ok()) return TestResultsError{"test results: " + path + ": " + read.error().message};
    if (parsing) parser.feed({}, true);
    if (std::optional<TestResultsError> error = parser.finish(path)) return *std::move(error);
    results.files.push_back(path);
  }
  results.storage = std::move(store);
  return results;
}

std::vector<std::string_view> requirement_ids(const TestCaseResult& test) {
  std::vector<std::string_view> ids;
  RequirementIdCursor cursor(test.requirements);
  while (const std::optional<std::string_view> id = cursor.next()) ids.push_back(*id);
  return ids;
}

std::string_view outcome_name(TestOutcome outcome) {
  switch (outcome) {
    case TestOutcome::Passed:
      return "passed";
    case TestOutcome::Failed:
      return "failed";
    case TestOutcome::Errored:
      return "errored";
    case TestOutcome::Skipped:
      return "skipped";
    case TestOutcome::NotRun:
      break;
  }
  return "not_run";
}

}  // namespace zandrel
