/*
 * Turns a check report into one JUnit XML string in three passes. Findings are first sorted into
 * those owned by a requirement entry and the rest, giving two suites of plain test case records.
 * Names are then made unique across both suites, and only after that is the text appended, with
 * the totals summed beforehand because the root element states them first. Report text stays
 * unescaped in the records and passes through xml_escape once, when it is written.
 */
#include "output/junit.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/stream_text.h"
#include "common/text.h"
#include "output/output.h"
#include "output/report_facts.h"
#include "zandrel/check.h"

namespace zandrel {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view REQUIREMENT_CLASS = "zandrel.requirements";
constexpr std::string_view FINDING_CLASS = "zandrel.findings";

struct Failure {
  std::string type;
  std::string message;
  // The lines of the failure's text; each may hold a line feed of the
  // repository's, which the document shows as a reference.
  std::vector<std::string> body;
};

// The classname is a view, so it must point at storage that outlives the case; the constants above
// do. An absent failure means the test passed, and `known` has an effect only beside a failure.
struct TestCase {
  std::string name;
  std::string_view classname;
  std::optional<std::string> file = std::nullopt;
  std::optional<Failure> failure = std::nullopt;
  // The failure is one the baseline holds: written as a skipped test.
  bool known = false;
};

// Cases go in through `add`, which keeps the two counters in step with the list. A failure counts
// as either skipped or failed, never both, so passed tests are the cases less both counters.
struct Suite {
  std::string_view name;
  std::vector<TestCase> cases = {};
  size_t failures = 0;
  size_t skipped = 0;

  void add(TestCase test) {
    if (test.failure) ++(test.known ? skipped : failures);
    cases.push_back(std::move(test));
  }
};

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The failure of an entry that is incomplete or has findings, or nothing.
std::optional<Failure> entry_failure(const RequirementTrace& entry,
                                     const std::vector<const Finding*>& findings) {
  const std::vector<std::string_view> missing = missing_stages(entry);
  if (missing.empty() && findings.empty()) return std::nullopt;
  Failure failure;
  // A missing stage outranks findings for the type and message. With stages a and b missing and
  // one finding, the message is "missing stages: a, b" and the finding shows up only in the body.
  if (!missing.empty()) {
    failure.type = CODE_MISSING_STAGE;
    failure.message = missing.size() == 1 ? "missing stage: " : "missing stages: ";
    failure.message += join(missing, ", ");
  } else {
    // `front()` is valid here: nothing is missing, and the early return has ruled out both lists
    // being empty.
    failure.type = findings.front()->code;
    failure.message = findings.size() == 1 ? findings.front()->message
                                           : std::to_string(findings.size()) + " findings";
  }
  std::string heading = entry.id;
  if (entry.title) {
    heading += " \u2014 ";
    heading += *entry.title;
  }
  failure.body.push_back(std::move(heading));
  for (const Finding* finding : findings) failure.body.push_back(finding_text(*finding));
  return failure;
}

// The name of the test case of a finding that belongs to no entry: what
// identifies it, without its severity and message.
std::string finding_case_name(const Finding& finding) {
  std::string name = finding.code;
  const auto add = [&name](std::string_view label, const std::string& value) {
    name += label;
    name += value;
  };
  if (finding.requirement_id) add(" ", *finding.requirement_id);
  if (finding.criterion) add(" criterion=", *finding.criterion);
  if (finding.stage) add(" stage=", *finding.stage);
  if (finding.path) {
    add(" ", *finding.path);
    // A line number is used only together with a path, so a finding with a line but no path shows
    // neither.
    if (finding.line) add(":", std::to_string(*finding.line));
  }
  return name;
}

// A failure the baseline holds is a skipped test: there is a finding, and
// the baseline has every finding that makes it fail.
std::vector<Suite> build_suites(const ReportContext& context) {
  const TraceReport& report = context.report;
  // The flags are indexed by finding position below, so a list of another length would be read out
  // of step or past its end.
  ZANDREL_CHECK(!context.new_findings || context.new_findings->size() == report.findings.size(),
                "one baseline flag per finding");
  const std::unordered_set<std::string_view> ids = entry_ids(report);
  std::unordered_map<std::string_view, std::vector<const Finding*>> by_entry;
  // The entries with a finding the baseline does not hold.
  std::unordered_set<std::string_view> entries_with_new;
  // A flag is true for a new finding. Without a baseline nothing is known, so every failure stays
  // a failure.
  const auto is_known = [&](size_t i) {
    return context.new_findings && !(*context.new_findings)[i];
  };
  Suite requirements{.name = "requirements"};
  Suite others{.name = "findings"};
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& finding = report.findings[i];
    if (belongs_to_entry(finding, ids)) {
      // The map holds views and pointers into the report, not copies, so the report must stay
      // unchanged while the suites are built.
      by_entry[*finding.requirement_id].push_back(&finding);
      if (!is_known(i)) entries_with_new.insert(*finding.requirement_id);
      continue;
    }
    others.add(TestCase{
        .name = finding_case_name(finding),
        .classname = FINDING_CLASS,
        .file = finding.path,
        .failure = Failure{finding.code, finding.message, {finding_text(finding)}},
        .known = is_known(i),
    });
  }
  // A named empty vector gives both branches of the conditional below the same const lvalue type,
  // so an entry's findings are passed by reference instead of copied.
  const std::vector<const Finding*> none;
  for (const RequirementTrace& entry : report.requirements) {
    const auto it = by_entry.find(entry.id);
    TestCase test{.name = entry.id, .classname = REQUIREMENT_CLASS};
    test.failure = entry_failure(entry, it == by_entry.end() ? none : it->second);
    // An entry that fails only through missing stages has no findings in the map, so it is never
    // known. One new finding among several known ones also keeps the whole entry a failure.
    test.known =
        context.new_findings && it != by_entry.end() && !entries_with_new.contains(entry.id);
    requirements.add(std::move(test));
  }
  std::vector<Suite> suites;
  suites.push_back(std::move(requirements));
  suites.push_back(std::move(others));
  return suites;
}

// Makes every test name of `suites` unique: the first holder of a name keeps
// it, later ones get the lowest free " (k)" suffix from k = 2.
void make_names_unique(std::vector<Suite>& suites) {
  // One set serves both suites, so a finding's case cannot share a name with a requirement's.
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, size_t> next_suffix;
  for (Suite& suite : suites) {
    for (TestCase& test : suite.cases) {
      if (used.insert(test.name).second) continue;
      // The counter resumes where the last search for this name stopped, since used names are
      // never released. For "a", "a (2)", "a", the third case tries "a (2)", finds it taken and
      // becomes "a (3)"; a further "a" starts at 4.
      size_t& k = next_suffix.try_emplace(test.name, 2).first->second;
      std::string candidate;
      do {
        candidate = test.name + " (" + std::to_string(k++) + ")";
      } while (!used.insert(candidate).second);
      test.name = std::move(candidate);
    }
  }
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += xml_escape(value, XmlPlace::Attribute);
  out += '"';
}

// `failures` leaves out skipped cases while `tests` includes them. With five cases, one failed and
// two known, this writes 5 and 1.
void append_counts(std::string& out, size_t tests, size_t failures) {
  append_attribute(out, "tests", std::to_string(tests));
  append_attribute(out, "failures", std::to_string(failures));
  append_attribute(out, "errors", "0");
}

void append_case(std::string& out, const TestCase& test, std::string_view baseline_name) {
  out += "    <testcase";
  append_attribute(out, "classname", test.classname);
  append_attribute(out, "name", test.name);
  if (test.file) append_attribute(out, "file", *test.file);
  if (!test.failure) {
    out += "/>\n";
    return;
  }
  const std::string_view element = test.known ? "skipped" : "failure";
  out += ">\n      <";
  out += element;
  if (test.known) {
    append_attribute(
        out, "message",
        "known in the baseline " + std::string(baseline_name) + ": " + test.failure->message);
  } else {
    append_attribute(out, "type", test.failure->type);
    append_attribute(out, "message", test.failure->message);
  }
  out += '>';
  // The line feeds between body lines are written raw, while one inside a line becomes a
  // reference. A raw line break here therefore always marks the start of a new body entry.
  for (size_t i = 0; i < test.failure->body.size(); ++i) {
    if (i > 0) out += '\n';
    out += xml_escape(test.failure->body[i], XmlPlace::TextLine);
  }
  out += "</";
  out += element;
  out += ">\n    </testcase>\n";
}

}  // namespace

std::string xml_escape(std::string_view text, XmlPlace place) {
  // Declared outside the `if` because `text` is pointed at it and is read until the end of the
  // function.
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = lossy_utf8(text);
    text = repaired;
  }
  const bool attribute = place == XmlPlace::Attribute;
  const bool line = place == XmlPlace::TextLine;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // In a TextLine, the first ":" of a "::" that opens the line after
  // White_Space, and the second "#" of "##[", become references.
  const size_t command_mark = line ? leading_command_mark(text) : std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Without a mark the position is npos, which `i` never reaches. A line "::x" comes out as
    // "&#58;:x", which a parser reads back unchanged.
    if (i == command_mark) {
      out += "&#58;";
      continue;
    }
    if (line && is_command_hash(text, i)) {
      out += "&#35;";
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&apos;";
        continue;
      case '\r':
        out += "&#13;";
        continue;
      case '\n':
        out += attribute || line ? "&#10;" : "\n";
        continue;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        continue;
      default:
        break;
    }
    // Tab, line feed and carriage return have been dealt with in the switch, so what is left below
    // 0x20 cannot appear in XML 1.0 even as a reference.
    if (c < 0x20) {
      out += REPLACEMENT_CHARACTER;
      continue;
    }
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF; the text is valid UTF-8,
    // so a lead byte EF is followed by two continuation bytes.
    if (c == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
        (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      out += REPLACEMENT_CHARACTER;
      // Together with the loop's own increment this passes all three bytes, so one character is
      // replaced by one.
      i += 2;
      continue;
    }
    // Bytes of multi-byte sequences are copied one at a time and stay in order, which keeps the
    // output valid UTF-8.
    out += static_cast<char>(c);
  }
  return out;
}

// [impl->ZR-FORMAT-JUNIT-001]
std::string render_junit(const ReportContext& context) {
  std::vector<Suite> suites = build_suites(context);
  make_names_unique(suites);
  size_t tests = 0;
  size_t failures = 0;
  for (const Suite& suite : suites) {
    tests += suite.cases.size();
    failures += suite.failures;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
  append_attribute(out, "name", "zandrel check");
  append_counts(out, tests, failures);
  out += ">\n";
  for (const Suite& suite : suites) {
    out += "  <testsuite";
    append_attribute(out, "name", suite.name);
    append_counts(out, suite.cases.size(), suite.failures);
    append_attribute(out, "skipped", std::to_string(suite.skipped));
    // A suite without cases is still written, as an empty element with zero counts, so both suites
    // appear in every document.
    if (suite.cases.empty()) {
      out += "/>\n";
      continue;
    }
    out += ">\n";
    for (const TestCase& test : suite.cases) append_case(out, test, context.baseline_name);
    out += "  </testsuite>\n";
  }
  out += "</testsuites>\n";
  return out;
}

}  // namespace zandrel
