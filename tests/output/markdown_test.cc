// The Markdown summary: exact bytes on the examples, the verdict, coverage
// arithmetic, escaping of repository text, and the size bound on reports of
// any size.
#include "output/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/format_examples.h"

namespace zandrel {
namespace {

using testing::FormatExample;
using testing::hit;
using testing::incomplete_example;
using testing::manifest_with;
using testing::requirement;
using testing::two_requirement_example;

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  // The matches come back as owned strings in text order, without their newline, so a caller may
  // pass a temporary summary and still compare the result after it is gone.
  std::vector<std::string> found;
  size_t start = 0;
  // The comparison has to be less-than: after a last line without a newline, start becomes size +
  // 1, which an inequality test would step over. Text that ends in a newline gives no extra empty
  // line, and empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.starts_with(prefix)) found.emplace_back(line);
    start = end + 1;
  }
  return found;
}

// Compares the whole document, so section order, blank lines and the single newline at the end are
// all pinned. A stage that no requirement needs shows a dash, since 0 of 0 has no percentage, and
// a complete report has neither an incomplete nor a findings section.
TEST(MarkdownTest, TwoRequirementExample) {
  const FormatExample example = two_requirement_example();
  EXPECT_EQ(render_markdown(example.context()),
            "## zandrel check\n"
            "\n"
            "\u2705 **2 of 2 requirements complete; no findings.**\n"
            "\n"
            "### Coverage by stage\n"
            "\n"
            "| Stage | Required | Covered | Percent |\n"
            "|:--|--:|--:|--:|\n"
            "| doc | 2 | 2 | 100.0% |\n"
            "| impl | 1 | 1 | 100.0% |\n"
            "| unit | 0 | 0 | \u2014 |\n"
            "| int | 0 | 0 | \u2014 |\n"
            "\n"
            "### Coverage by type\n"
            "\n"
            "| Type | Requirements | Complete | Percent |\n"
            "|:--|--:|--:|--:|\n"
            "| FR | 1 | 1 | 100.0% |\n"
            "| (no type) | 1 | 1 | 100.0% |\n"
            "\n"
            "Checked by zandrel 0.1.0.\n");
}

// A baseline run: new entries and findings come first and say so; within
// that, the most important first.
// [unit->ZR-FORMAT-MARKDOWN-001]
TEST(MarkdownTest, IncompleteExampleWithBaselineTitleAndRevision) {
  // The example has six findings but five list lines: the three missing-stage findings fold into
  // one line for each of two requirements, and the remaining three are listed under the other
  // findings.
  const FormatExample example = incomplete_example();
  ReportContext context = example.context();
  // missing A impl, missing B impl, missing B unit, parse_error, scan_error,
  // undeclared_id
  context.new_findings = std::vector<bool>{false, false, true, true, false, false};
  // A title is joined to the heading with a dash; the example above, which sets none, keeps the
  // bare heading.
  context.title = "acme/widgets";
  // The commit goes into the closing line, and the true flag beside it adds the words about
  // uncommitted changes.
  context.revision = SourceRevision{"0123456789abcdef0123456789abcdef01234567", true};
  // The flags match the findings by index, so the two true ones are B's missing unit and the parse
  // error. One new finding is enough to mark the whole requirement: B's missing impl is old, yet
  // its line says new and moves ahead of A, although B is a should and A a must. The verdict
  // counts findings, not lines, hence 2 new.
  EXPECT_EQ(render_markdown(context),
            "## zandrel check \u2014 acme/widgets\n"
            "\n"
            "\u274C **1 of 3 requirements complete; 6 findings, 2 new since the baseline.**\n"
            "\n"
            "### Coverage by stage\n"
            "\n"
            "| Stage | Required | Covered | Percent |\n"
            "|:--|--:|--:|--:|\n"
            "| doc | 2 | 2 | 100.0% |\n"
            "| impl | 2 | 0 | 0.0% |\n"
            "| unit | 1 | 0 | 0.0% |\n"
            "| int | 0 | 0 | \u2014 |\n"
            "\n"
            "### Coverage by type\n"
            "\n"
            "| Type | Requirements | Complete | Percent |\n"
            "|:--|--:|--:|--:|\n"
            "| FR | 1 | 0 | 0.0% |\n"
            "| NFR | 1 | 1 | 100.0% |\n"
            "| (no type) | 1 | 0 | 0.0% |\n"
            "\n"
            "### Incomplete requirements\n"
            "\n"
            "- **should** (new) REQ-B-001: missing impl, unit\n"
            "- **must** REQ-A-001 \u2014 Alpha: missing impl\n"
            "\n"
            "### Other findings\n"
            "\n"
            "- **must** (new) parse\\_error bad.md:1 \u2014 Tag-shaped token does not match "
            "\\[stage-\\>REQ-ID\\]\n"
            "- **must** scan\\_error locked.rs \u2014 Permission denied (os error 13)\n"
            "- **must** undeclared\\_id REQ-Z-999 ghost.rs:7 \u2014 Tag references an ID not "
            "declared in the manifest\n"
            "\n"
            "Checked by zandrel 0.1.0 at commit 0123456789abcdef0123456789abcdef01234567 with "
            "uncommitted changes.\n");
}

// Through the format table, as the command reaches it: a new finding comes
// before an older and more severe one, so that a list cut short never hides
// what is new; the known ones follow by severity.
TEST(MarkdownTest, NewFindingComesBeforeAnOlderMoreSevereOne) {
  // Builds findings that differ in code, path and severity alone, so the order seen in the summary
  // can come from nothing else but those, their position and the baseline flags.
  const auto finding = [](std::string_view code, std::string path, Priority severity) {
    Finding f;
    f.code = std::string(code);
    f.severity = severity;
    f.path = std::move(path);
    f.line = 1;
    f.message = "m";
    return f;
  };
  FormatExample example;
  // The trace of the default manifest fills in the rest of the report; its findings are then
  // replaced by three handmade ones, whose order is the exact reverse of the one expected below. A
  // renderer that kept the input order would fail.
  example.report = build_trace(example.manifest, ScanResult{});
  example.report.findings = {finding(CODE_PARSE_ERROR, "old.md", Priority::Should),
                             finding(CODE_UNDECLARED_ID, "old.rs", Priority::Must),
                             finding(CODE_UNDECLARED_ID, "new.rs", Priority::Should)};
  // The context is taken after the findings are in place, and its flags follow their order: the
  // third one marks new.rs.
  ReportContext context = example.context();
  context.new_findings = std::vector<bool>{false, false, true};
  const ReportFormat* markdown = find_report_format("markdown");
  // The lookup gives a pointer that is used on the next lines, so a missing format has to end the
  // test here.
  ASSERT_NE(markdown, nullptr);
  std::string summary;
  // The writer may hand over the summary in several pieces, so the callback appends each one and
  // the text is complete once write returns.
  markdown->write(context, [&summary](std::string_view piece) { summary += piece; });
  EXPECT_EQ(lines_starting(summary, "- "),
            (std::vector<std::string>{
                "- **should** (new) undeclared\\_id new.rs:1 \u2014 m",
                "- **must** undeclared\\_id old.rs:1 \u2014 m",
                "- **should** parse\\_error old.md:1 \u2014 m",
            }));
}

// The same example as in the baseline test, but with no flags set: A, a must, now leads B, a
// should, and neither the verdict nor a list line mentions anything new.
TEST(MarkdownTest, WithoutBaselineMostImportantFirstAndNothingIsNew) {
  const FormatExample example = incomplete_example();
  const std::string summary = render_markdown(example.context());
  // The cross mark opens the verdict line and no other, so the prefix picks out that one line, and
  // the comparison also proves that it occurs once.
  EXPECT_EQ(lines_starting(summary, "\u274C"),
            std::vector<std::string>{"\u274C **1 of 3 requirements complete; 6 findings.**"});
  EXPECT_EQ(lines_starting(summary, "- "),
            (std::vector<std::string>{
                "- **must** REQ-A-001 \u2014 Alpha: missing impl",
                "- **should** REQ-B-001: missing impl, unit",
                "- **must** parse\\_error bad.md:1 \u2014 Tag-shaped token does not match "
                "\\[stage-\\>REQ-ID\\]",
                "- **must** scan\\_error locked.rs \u2014 Permission denied (os error 13)",
                "- **must** undeclared\\_id REQ-Z-999 ghost.rs:7 \u2014 Tag references an ID not "
                "declared in the manifest",
            }));
}

// Covers the mark, the wording and the plural forms of the verdict. A check mark means no
// findings, a cross means at least one must finding, and the warning sign stands for findings that
// are all should or could.
TEST(MarkdownTest, Verdict) {
  struct Case {
    const char* name;
    std::vector<Requirement> requirements;
    ScanResult scan;
    // No value means a run without a baseline, while an empty vector means a baseline run that had
    // no findings. The last case depends on the difference: it still prints 0 new since the
    // baseline.
    std::optional<std::vector<bool>> new_findings;
    std::string verdict;
  };
  // A baseline does not soften the mark: the case whose one must finding is already known still
  // gets the cross. The noun follows the number of requirements declared, so it reads 0 of 1
  // requirement but 0 of 2 requirements.
  const std::vector<Case> cases = {
      {"nothing declared",
       {},
       {},
       std::nullopt,
       "\u2705 **No requirements declared; no findings.**"},
      {"one complete",
       {requirement("REQ-A-001", {})},
       {},
       std::nullopt,
       "\u2705 **1 of 1 requirement complete; no findings.**"},
      {"one must finding",
       {},
       ScanResult{{hit("impl", "REQ-Z-001", "z.rs", 1)}, {}, {}},
       std::nullopt,
       "\u274C **No requirements declared; 1 finding.**"},
      {"should and could gaps only",
       {requirement("REQ-A-001", {"doc"}, Priority::Should),
        requirement("REQ-B-001", {"doc"}, Priority::Could)},
       {},
       std::nullopt,
       "\u26A0\uFE0F **0 of 2 requirements complete; 2 findings.**"},
      {"baseline holds every finding",
       {requirement("REQ-A-001", {"doc"})},
       {},
       std::vector<bool>{false},
       "\u274C **0 of 1 requirement complete; 1 finding, 0 new since the baseline.**"},
      {"baseline run without findings",
       {requirement("REQ-A-001", {})},
       {},
       std::vector<bool>{},
       "\u2705 **1 of 1 requirement complete; no findings, 0 new since the baseline.**"},
  };
  for (const Case& c : cases) {
    FormatExample example;
    example.manifest = manifest_with(c.requirements);
    example.report = build_trace(example.manifest, c.scan);
    ReportContext context = example.context();
    // When flags are given there is one for each finding that build_trace makes from the case, so
    // a case that changes its requirements or scan has to change its flags too.
    context.new_findings = c.new_findings;
    const std::string summary = render_markdown(context);
    // Cuts the summary just before its first section heading, which leaves the title line and the
    // verdict. If there were no section, find would give npos and substr would keep the whole
    // text, so the comparison would still be meaningful.
    EXPECT_EQ(summary.substr(0, summary.find("\n\n### ")), "## zandrel check\n\n" + c.verdict)
        << c.name;
  }
}

// Rounded down, so that 100.0% means every one.
TEST(MarkdownTest, PercentIsRoundedDownToATenth) {
  struct Case {
    size_t required;
    size_t covered;
    std::string row;
  };
  // Two of three is 66.66 and so on, which rounding to the nearest tenth would print as 66.7. A
  // coarser rounding to whole percents would turn 999 of 1000 into 100, hiding the one that is
  // missing.
  const Case cases[] = {
      {3, 2, "| doc | 3 | 2 | 66.6% |"},
      {1000, 999, "| doc | 1000 | 999 | 99.9% |"},
      {3, 1, "| doc | 3 | 1 | 33.3% |"},
      {7, 7, "| doc | 7 | 7 | 100.0% |"},
  };
  for (const Case& c : cases) {
    FormatExample example;
    ScanResult scan;
    for (size_t i = 0; i < c.required; ++i) {
      // Counting from 1000 keeps the IDs distinct and equally long even in the largest case, where
      // they run from REQ-P-1000 to REQ-P-1999.
      const std::string id = "REQ-P-" + std::to_string(1000 + i);
      example.manifest.requirements.push_back(requirement(id, {"doc"}));
      // The first covered requirements get one doc hit each and the others none, so the row must
      // show exactly these two counts. Lines are numbered from 1, hence i + 1.
      if (i < c.covered) scan.hits.push_back(hit("doc", id, "p.md", i + 1));
    }
    example.report = build_trace(example.manifest, scan);
    EXPECT_EQ(lines_starting(render_markdown(example.context()), "| doc "),
              std::vector<std::string>{c.row});
  }
}

// Pairs each input with its exact escaped form. Characters that could open markup get a backslash,
// while a hyphen, plus or exclamation mark stays as it is: line breaks turn into spaces, so a
// value cannot put one at the start of a line.
TEST(MarkdownEscapeTest, Table) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  // Replacement goes by character, not by byte: a carriage return and newline become two spaces,
  // and a three-byte direction control becomes one U+FFFD. The NUL case passes its length, 14,
  // because a view made from the plain literal would stop at the NUL after three characters.
  const Case cases[] = {
      {"REQ-A-001 a.rs (x) #1 - + . ! \" ' / % @", "REQ-A-001 a.rs (x) \\#1 - + . ! \" ' / % @"},
      {"a|b", "a\\|b"},
      {"`code` ``", "\\`code\\` \\`\\`"},
      {"*em* _em_ ~~del~~", "\\*em\\* \\_em\\_ \\~\\~del\\~\\~"},
      {"[link](http://x) ![img](y)", "\\[link\\](http\u200B://x) !\\[img\\](y)"},
      {"<b>bold</b> <!-- c --> <http://x>",
       "\\<b\\>bold\\</b\\> \\<!-- c --\\> \\<http\u200B://x\\>"},
      {"&amp; &#60;", "\\&amp; \\&\\#60;"},
      {"back\\slash\\", "back\\\\slash\\\\"},
      {"$x^2$", "\\$x^2\\$"},
      // A value never ends its line or table row.
      {"one\ntwo\r\nthree\tfour", "one two  three four"},
      {"\n# heading\n- item\n> quote", " \\# heading - item \\> quote"},
      {std::string_view("nul\0 esc\x1b del\x7f", 14), "nul\uFFFD esc\uFFFD del\uFFFD"},
      {"\u00fc \u65e5\u672c \U0001F680", "\u00fc \u65e5\u672c \U0001F680"},
      // Nothing reorders or breaks the line: bidirectional controls and C1
      // controls as U+FFFD, the line and paragraph separators as a space.
      {"abc\u202Edcba \u2066x\u2069 \u200Fy", "abc\uFFFDdcba \uFFFDx\uFFFD \uFFFDy"},
      {"\u061C\u200E\u202A\u202B\u202C\u202D\u2067\u2068",
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"one\u2028two\u2029three", "one two three"},
      {"\u0085nel \u009Bcsi", "\uFFFDnel \uFFFDcsi"},
      // No link: a zero-width space where each autolink rule anchors.
      {"see https://evil.example/x", "see https\u200B://evil.example/x"},
      {"HTTP://a.b ftp://c.d git+ssh://e.f",
       "HTTP\u200B://a.b ftp\u200B://c.d git+ssh\u200B://e.f"},
      {"www.evil.example WWW.x.y", "www\u200B.evil.example WWW\u200B.x.y"},
      {"user@evil.example mailto:a@b.c", "user\u200B@evil.example mailto:a\u200B@b.c"},
      // Where no renderer links, nothing is added.
      {"a: //b :// x//y 1://z", "a: //b :// x//y 1://z"},
      {"ww.x wwwx.y", "ww.x wwwx.y"},
      {"@user a @ b", "@user a @ b"},
      {"", ""},
  };
  // The input is printed with a failure, since the cases have no names.
  for (const Case& c : cases) EXPECT_EQ(markdown_escape(c.text), c.escaped) << c.text;
}

TEST(MarkdownEscapeTest, InvalidUtf8IsReplaced) {
  // The byte 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte sequence that the pipe does not
  // continue. In the second input the pipe must therefore survive as a character of its own and
  // still be escaped; swallowing it with the broken lead byte would lose text.
  const std::string_view bad_inputs[] = {"bad\xffname|", "\xc3|"};
  const std::string_view escaped[] = {"bad\uFFFDname\\|", "\uFFFD\\|"};
  // The two arrays are matched by index and the first sets the bound, so they must stay equally
  // long.
  for (size_t i = 0; i < std::size(bad_inputs); ++i) {
    EXPECT_EQ(markdown_escape(bad_inputs[i]), escaped[i]) << bad_inputs[i];
  }
}

// Repository text reaches the summary only escaped, in the heading, the
// tables and the lists alike.
// [unit->ZR-FORMAT-MARKDOWN-001]
TEST(MarkdownTest, RepositoryTextCannotInjectMarkup) {
  FormatExample example;
  // The stage name has an underscore so that the stage table and the missing list are tested as
  // well; manifest_with gets the same name as a custom stage.
  Requirement r = requirement("REQ-A-001", {"x_y"});
  r.title = "Pipe | `tick` <script>\n## heading";
  example.manifest = manifest_with({r}, {"x_y"});
  ScanResult scan;
  // The ID is not declared, so this hit yields an undeclared_id finding that carries the hostile
  // path into the second list.
  scan.hits = {hit("doc", "REQ-Q-001", "d|e/<f>`g`.rs", 4)};
  example.report = build_trace(example.manifest, scan);
  ReportContext context = example.context();
  context.title = "repo <img src=x>\n|";
  const std::string summary = render_markdown(context);
  // The newline in the title becomes a space, which keeps the heading on one line, and the blank
  // line after it shows that the heading ends where it should.
  EXPECT_TRUE(summary.starts_with("## zandrel check \u2014 repo \\<img src=x\\> \\|\n\n"))
      << summary;
  // The prefix stops before the underscore, because the row holds the escaped name and the raw one
  // would not match.
  EXPECT_EQ(lines_starting(summary, "| x"), std::vector<std::string>{"| x\\_y | 1 | 0 | 0.0% |"});
  // Exactly two list lines may appear. Had the newline in the requirement's title come through,
  // its line would break off before the missing stage.
  EXPECT_EQ(
      lines_starting(summary, "- "),
      (std::vector<std::string>{
          "- **must** REQ-A-001 \u2014 Pipe \\| \\`tick\\` \\<script\\> \\#\\# heading: missing "
          "x\\_y",
          "- **must** undeclared\\_id REQ-Q-001 d\\|e/\\<f\\>\\`g\\`.rs:4 \u2014 Tag references "
          "an ID not declared in the manifest",
      }));
}

TEST(MarkdownTest, LongTextIsCutWithAnEllipsis) {
  FormatExample example;
  Requirement r = requirement("REQ-A-001", {"doc"});
  // 199 characters, then a four-byte one as the 200th: it stays; the rest goes.
  r.title = std::string(199, 'a') + "\U0001F680" + std::string(50, 'b');
  example.manifest = manifest_with({r});
  example.report = build_trace(example.manifest, ScanResult{});
  // The limit counts characters, not bytes: the 200 kept here take 199 + 4 = 203 bytes, and a cut
  // at 200 bytes would split the last character. The ellipsis comes on top of the 200.
  EXPECT_EQ(lines_starting(render_markdown(example.context()), "- "),
            std::vector<std::string>{"- **must** REQ-A-001 \u2014 " + std::string(199, 'a') +
                                     "\U0001F680\u2026: missing doc"});
}

TEST(MarkdownTest, LongListsAndTablesEndWithAndNMore) {
  FormatExample example;
  std::vector<std::string> custom;
  // The names run from s100 to s159. Three digits throughout make name order and number order
  // agree, so the last row shown can be worked out.
  for (int i = 0; i < 60; ++i) custom.push_back("s" + std::to_string(100 + i));
  Requirement wide = requirement("REQ-W-001", custom);  // every custom stage, none covered
  wide.req_type = "T000";
  example.manifest = manifest_with({wide}, custom);
  // Adds REQ-L-1001 to REQ-L-1120, each with a type of its own, T101 to T220. With T000 from the
  // wide requirement that makes 121 types.
  for (int i = 1; i <= 120; ++i) {
    Requirement r = requirement("REQ-L-" + std::to_string(1000 + i), {"doc"}, Priority::Should);
    r.req_type = "T" + std::to_string(100 + i);
    example.manifest.requirements.push_back(r);
  }
  example.report = build_trace(example.manifest, ScanResult{});
  // The cut points follow from the counts. Fifty stage rows are 4 built-in ones and s100 to s145,
  // leaving 64 - 50 = 14. Fifty type rows are T000 and T101 to T149, leaving 71. A hundred list
  // lines are REQ-W-001 and REQ-L-1001 to REQ-L-1099, leaving 21.
  const std::string summary = render_markdown(example.context());
  // 4 built-in + 60 custom stages, 121 types: 50 rows each.
  EXPECT_NE(summary.find("| s145 | 1 | 0 | 0.0% |\n\nand 14 more\n\n### Coverage by type"),
            std::string::npos);
  EXPECT_NE(summary.find("| T149 | 1 | 0 | 0.0% |\n\nand 71 more\n\n### Incomplete"),
            std::string::npos);
  // 121 incomplete requirements, the must one first: 100 lines.
  EXPECT_NE(summary.find("### Incomplete requirements\n\n- **must** REQ-W-001: missing s100, "),
            std::string::npos);
  EXPECT_NE(summary.find("- **should** REQ-L-1099: missing doc\n- and 21 more\n\n"),
            std::string::npos);
  // The missing stages within one line have their own limit: 20 names, s100 to s119, and then a
  // count of the other 40.
  EXPECT_EQ(lines_starting(summary, "- **must** REQ-W-001:"),
            std::vector<std::string>{"- **must** REQ-W-001: missing s100, s101, s102, s103, s104, "
                                     "s105, s106, s107, s108, s109, s110, s111, s112, s113, s114, "
                                     "s115, s116, s117, s118, s119, and 40 more"});
}

// The bound holds on a report far beyond any real repository: 100,000
// incomplete requirements with long hostile titles, as many types, stages
// and findings, and a huge heading.
TEST(MarkdownSizeTest, HundredThousandRequirementsStayUnderOneMebibyte) {
  constexpr size_t COUNT = 100000;
  const std::string hazard(210, '|');  // each escapes to two bytes
  FormatExample example;
  TraceReport& report = example.report;
  // The report is filled in by hand, without a manifest or build_trace, so the test has to supply
  // the stage list itself.
  report.all_stages = {"doc", "impl", "unit", "int"};
  for (size_t i = 0; i < COUNT; ++i) {
    // Gives 100000 to 199999, six digits each, so every stage, type, ID and path is distinct and
    // no rows can merge.
    const std::string n = std::to_string(COUNT + i);
    report.all_stages.push_back("s" + n + hazard);
    RequirementTrace entry;
    entry.id = "REQ-N-" + n;
    entry.title = n + hazard;
    entry.req_type = "T" + n + hazard;
    // Impl is required and no evidence is set, which makes each entry incomplete. The report has
    // no missing-stage findings, so the incomplete list has to come from the entries themselves.
    entry.required_stages = {"impl"};
    report.requirements.push_back(std::move(entry));
    Finding finding;
    finding.code = std::string(CODE_UNDECLARED_ID);
    finding.requirement_id = "REQ-Z-" + n;
    finding.path = n + hazard;
    finding.line = 1;
    finding.message = hazard;
    report.findings.push_back(std::move(finding));
  }
  ReportContext context = example.context();
  // Two mebibytes of a character that escapes to two bytes: the heading alone would break the
  // bound if it were not cut.
  context.title = std::string(2 * 1024 * 1024, '<');
  // Parentheses, not braces, give COUNT flags that are all true, one for each finding.
  context.new_findings = std::vector<bool>(COUNT, true);
  const std::string summary = render_markdown(context);
  EXPECT_LE(summary.size(), MARKDOWN_MAX_BYTES);
  EXPECT_LT(MARKDOWN_MAX_BYTES, size_t{1} << 20);
  // Tables end with a plain line and lists with a bulleted one, so the two prefixes do not
  // overlap. There are 100,004 stages, the custom ones and four built-in, so 50 rows leave 99,954;
  // the types leave 99,950.
  EXPECT_EQ(lines_starting(summary, "and "),
            (std::vector<std::string>{"and 99954 more", "and 99950 more"}));
  EXPECT_EQ(lines_starting(summary, "- and "),
            (std::vector<std::string>{"- and 99900 more", "- and 99900 more"}));
  // Cutting the lists must not change the verdict, which still counts the whole report.
  EXPECT_NE(summary.find("; 100000 findings, 100000 new since the baseline.**"), std::string::npos);
}

// Lines long enough to pass a list's byte budget before its line count: the
// list stops early, and the "and N more" line still accounts for the rest.
TEST(MarkdownSizeTest, ListStopsAtItsByteBudget) {
  constexpr size_t COUNT = 200;
  FormatExample example;
  TraceReport& report = example.report;
  std::vector<std::string> stages;
  // Twenty-one stages are one more than a line names, so each line is as full as it can get, and
  // the underscores in the names double in size when escaped.
  for (int k = 0; k < 21; ++k)
    stages.push_back("s" + std::to_string(10 + k) + std::string(210, '_'));
  report.all_stages = stages;
  for (size_t i = 0; i < COUNT; ++i) {
    RequirementTrace entry;
    entry.id = "REQ-N-" + std::to_string(1000 + i);
    entry.required_stages = stages;
    report.requirements.push_back(std::move(entry));
  }
  const std::string summary = render_markdown(example.context());
  EXPECT_LE(summary.size(), MARKDOWN_MAX_BYTES);
  // The prefix includes the ID, so the closing count line is not taken for a requirement.
  const size_t listed = lines_starting(summary, "- **must** REQ-N-").size();
  const std::vector<std::string> more = lines_starting(summary, "- and ");
  // The next lines read the first element, so anything but one count line has to end the test. The
  // report has no findings, hence no second list with a count of its own. The message is clipped
  // because the summary is very large.
  ASSERT_EQ(more.size(), 1u) << summary.substr(0, 2000);
  EXPECT_GT(listed, 0u);
  // Fewer than 100 lines proves that the byte budget ended the list and not the line limit.
  EXPECT_LT(listed, 100u);
  // Shown and unshown must add up to COUNT: if 60 were listed, the line would have to say 140
  // more.
  EXPECT_EQ(more[0], "- and " + std::to_string(COUNT - listed) + " more");
}

// ---- regression ----

// A stage required twice counts once in the table and is named once; its
// two missing-stage findings are both shown by the requirement's line.
TEST(MarkdownRegressionTest, StageRequiredTwiceCountsOnce) {
  FormatExample example;
  example.manifest = manifest_with({requirement("REQ-A-001", {"doc", "doc"})});
  example.report = build_trace(example.manifest, ScanResult{});
  const std::string summary = render_markdown(example.context());
  EXPECT_EQ(lines_starting(summary, "| doc "), std::vector<std::string>{"| doc | 1 | 0 | 0.0% |"});
  EXPECT_EQ(lines_starting(summary, "- "),
            std::vector<std::string>{"- **must** REQ-A-001: missing doc"});
  // A missing-stage finding left over from the repeated stage would open this section, so its
  // absence shows that both were absorbed by the requirement's line.
  EXPECT_EQ(summary.find("### Other findings"), std::string::npos) << summary;
}

}  // namespace
}  // namespace zandrel
