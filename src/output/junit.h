// The check report as JUnit XML, the test-report format GitLab and Jenkins
// read: every requirement is a test case that fails while it is incomplete,
// and every finding that belongs to no requirement is a failing test case of
// its own.
#pragma once

#include <string>
#include <string_view>

#include "zandrel/output/formats.h"

namespace zandrel {

// Where escaped text goes in an XML document.
enum class XmlPlace {
  Text,       // character data: line feeds and tabs stay as they are
  Attribute,  // an attribute value in double quotes: tab, LF and CR as references
  TextLine,   // one line of character data: LF as a reference, so no text of
              // the repository starts a line of the document; a leading "::"
              // (after blanks) and "##[" as references too, since CI runners
              // read both as commands wherever the document is printed
};

// `text` made safe for `place`: "&", "<", ">", '"' and "'" as entity
// references, CR as "&#13;" (a parser would turn a raw one into LF), and
// every character XML 1.0 forbids (C0 controls other than tab, LF and CR;
// U+FFFE and U+FFFF) replaced by U+FFFD, as is each invalid UTF-8 sequence.
// The result is always UTF-8 that a conforming parser reads back as `text`
// apart from those replacements. Cannot fail.
std::string xml_escape(std::string_view text, XmlPlace place);

// The JUnit document of `context.report`, ending in a line feed: a
// <testsuites> element holding the suite "requirements" (one test case per
// entry, named by its id, failing when the entry is incomplete or has
// findings: the failure names each missing stage and lists the findings) and
// the suite "findings"
// (one failing test case per finding whose requirement id is absent or names
// no entry). Counts of tests and failures stand in attributes of both levels.
// Test names are unique in the document: a repeated name gets " (2)", " (3)"
// and so on, in document order. The document is well-formed XML whatever the
// report holds. When `new_findings` is set, a test case that fails only by
// findings the baseline holds is skipped instead, its <skipped> element
// carrying the failure's text and the message "known in the baseline
// {baseline_name}: " and the failure's message; the "skipped" attributes of
// the suites count them. Uses `report`, `new_findings` and `baseline_name`.
// Cannot fail.
std::string render_junit(const ReportContext& context);

}  // namespace zandrel
