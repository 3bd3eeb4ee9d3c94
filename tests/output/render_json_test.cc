// The JSON trace document: exact layout, omitted members, and counts that
// describe the whole report whatever part of it is rendered.
#include <gtest/gtest.h>

#include "output/format_examples.h"
#include "output/output.h"
#include "trace/trace_fixtures.h"
#include "zandrel/output/formats.h"

namespace zandrel {
namespace {

using testing::hit;
using testing::manifest_with;
using testing::requirement;

// The pointers refer to elements of the report's own vector, so the report must outlive them and
// its requirements must not be added to or moved meanwhile. That is why callers keep it in a local
// variable.
std::vector<const RequirementTrace*> all_entries(const TraceReport& report) {
  std::vector<const RequirementTrace*> entries;
  // The loop variable has to be a reference; the address of a copy would dangle after each turn.
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  return entries;
}

// REQ-A-001 (Alpha, FR, doc and impl tagged) and REQ-B-001 (no title, no
// type, doc tagged), declared B first.
TraceReport two_requirement_report() {
  Requirement a = requirement("REQ-A-001", {"doc", "impl"});
  a.title = "Alpha";
  a.req_type = "FR";
  ScanResult scan;
  // The hits, like the requirements, are given with B first, yet the expected document has A
  // first, so the order by ID comes from build_trace and not from the input.
  scan.hits = {hit("doc", "REQ-B-001", "b.md", 3), hit("doc", "REQ-A-001", "a.md", 1),
               hit("impl", "REQ-A-001", "a.rs", 2)};
  return build_trace(manifest_with({requirement("REQ-B-001", {"doc"}), a}), scan);
}

// The literal starts at the brace and ends at the closing one, so the document has no newline at
// its end. Each requirement lists all stages by name, even those it does not require; their false
// does not count against it, and completeCount is 2. The untyped B is absent from countsByType,
// whose sum is therefore 1.
constexpr std::string_view TWO_REQUIREMENT_DOCUMENT = R"({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 2,
    "completeCount": 2,
    "incompleteCount": 0,
    "findingCount": 0,
    "countsByType": {
      "FR": 1
    }
  },
  "requirements": [
    {
      "id": "REQ-A-001",
      "title": "Alpha",
      "type": "FR",
      "requiredStages": [
        "doc",
        "impl"
      ],
      "stages": {
        "doc": {
          "complete": true,
          "evidence": [
            {
              "path": "a.md",
              "line": 1
            }
          ]
        },
        "impl": {
          "complete": true,
          "evidence": [
            {
              "path": "a.rs",
              "line": 2
            }
          ]
        },
        "int": {
          "complete": false,
          "evidence": []
        },
        "unit": {
          "complete": false,
          "evidence": []
        }
      }
    },
    {
      "id": "REQ-B-001",
      "requiredStages": [
        "doc"
      ],
      "stages": {
        "doc": {
          "complete": true,
          "evidence": [
            {
              "path": "b.md",
              "line": 3
            }
          ]
        },
        "impl": {
          "complete": false,
          "evidence": []
        },
        "int": {
          "complete": false,
          "evidence": []
        },
        "unit": {
          "complete": false,
          "evidence": []
        }
      }
    }
  ],
  "findings": []
})";

// [unit->ZR-FORMAT-JSON-001]
TEST(RenderJsonTest, TwoRequirementDocumentByteForByte) {
  const TraceReport report = two_requirement_report();
  EXPECT_EQ(render_json(report, all_entries(report)), TWO_REQUIREMENT_DOCUMENT);
}

TEST(RenderJsonTest, FindingsArrayByteForByte) {
  Requirement a = requirement("REQ-A-001", {"doc", "impl"});
  ScanResult scan;
  // The doc hit leaves impl missing, and the second hit names an undeclared ID, so there is one
  // finding with a stage and no path and one with a path and no stage.
  scan.hits = {hit("doc", "REQ-A-001", "a.md", 1), hit("impl", "REQ-Z-999", "ghost.rs", 7)};
  const TraceReport report = build_trace(manifest_with({a}), scan);

  // An empty entry list empties the requirements array and nothing else: the summary still counts
  // one requirement, and both findings are written.
  const std::string document = render_json(report, {});
  EXPECT_EQ(document, R"({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 1,
    "completeCount": 0,
    "incompleteCount": 1,
    "findingCount": 2
  },
  "requirements": [],
  "findings": [
    {
      "code": "missing_stage",
      "severity": "must",
      "requirementId": "REQ-A-001",
      "stage": "impl",
      "message": "Requirement is missing implementation evidence"
    },
    {
      "code": "undeclared_id",
      "severity": "must",
      "requirementId": "REQ-Z-999",
      "path": "ghost.rs",
      "line": 7,
      "message": "Tag references an ID not declared in the manifest"
    }
  ]
})");
}

// Empty arrays are written out as such, whereas countsByType is left out altogether when no
// requirement has a type.
TEST(RenderJsonTest, EmptyReport) {
  const TraceReport report = build_trace(manifest_with({}), ScanResult{});
  EXPECT_EQ(render_json(report, {}), R"({
  "schemaVersion": 1,
  "summary": {
    "requirementCount": 0,
    "completeCount": 0,
    "incompleteCount": 0,
    "findingCount": 0
  },
  "requirements": [],
  "findings": []
})");
}

TEST(RenderJsonTest, PartialRenderingKeepsWholeReportCounts) {
  const TraceReport report = two_requirement_report();
  // B was declared first but sits at index 1, because the trace is ordered by ID. The assertion
  // confirms the choice before the pointer is used.
  const RequirementTrace* b = &report.requirements.at(1);
  ASSERT_EQ(b->id, "REQ-B-001");

  const std::string document = render_json(report, {b});

  // The type count of 1 for FR belongs to A, which is not rendered, so the summary must be
  // computed from the report and not from the entries passed in.
  EXPECT_NE(document.find(R"(
  "summary": {
    "requirementCount": 2,
    "completeCount": 2,
    "incompleteCount": 0,
    "findingCount": 0,
    "countsByType": {
      "FR": 1
    }
  },
  "requirements": [
    {
      "id": "REQ-B-001",)"),
            std::string::npos)
      << document;
  EXPECT_EQ(document.find("REQ-A-001"), std::string::npos) << document;
}

TEST(RenderJsonTest, ChosenEntriesAndFindingsInTheCallersOrder) {
  ScanResult scan;
  // Each parse error becomes one finding, which gives two to choose from.
  scan.parse_errors = {{"a.rs", 1}, {"b.rs", 2}};
  const TraceReport report = build_trace(
      manifest_with({requirement("REQ-A-001", {}), requirement("REQ-B-001", {})}), scan);
  ASSERT_EQ(report.findings.size(), 2u);

  // Passes the entries in reverse and the second finding alone.
  const std::string document = render_json_with_findings(
      report, {&report.requirements[1], &report.requirements[0]}, {&report.findings[1]});

  // Here findingCount follows the findings handed in, 1, and not the 2 in the report. The newline
  // right after the digit holds because no requirement has a type, which makes this the last
  // member of the summary.
  EXPECT_NE(document.find("\"findingCount\": 1\n"), std::string::npos);
  EXPECT_LT(document.find("REQ-B-001"), document.find("REQ-A-001"));
  EXPECT_NE(document.find("\"path\": \"b.rs\""), std::string::npos);
  EXPECT_EQ(document.find("\"path\": \"a.rs\""), std::string::npos);
}

// A signoff completes the stage without any scan hit, and its evidence has no path or line. The
// URL is kept as given, with its outer spaces and ampersand; the quotes alone are escaped, as JSON
// requires.
TEST(RenderJsonTest, SignoffEvidenceHasUrlOnly) {
  const Manifest m =
      manifest_with({requirement("REQ-A-001", {"doc"})}, {},
                    {Signoff{"REQ-A-001", "doc", " https://wiki/page?a=1&b=\"2\" "}});
  const TraceReport report = build_trace(m, ScanResult{});
  const std::string document = render_json(report, all_entries(report));
  EXPECT_NE(document.find(R"(
        "doc": {
          "complete": true,
          "evidence": [
            {
              "url": " https://wiki/page?a=1&b=\"2\" "
            }
          ]
        },)"),
            std::string::npos)
      << document;
}

TEST(RenderJsonTest, CustomStageSortsAmongBuiltInsByName) {
  const TraceReport report =
      build_trace(manifest_with({requirement("REQ-A-001", {})}, {"qc", "audit"}), ScanResult{});
  const std::string document = render_json(report, all_entries(report));
  size_t at = 0;
  // Each search starts where the previous stage was found, so a stage that comes too early is not
  // seen again and the search ends in npos. The colon and brace in the pattern restrict it to the
  // keys of the stages object.
  for (std::string_view stage : {"audit", "doc", "impl", "int", "qc", "unit"}) {
    const size_t next = document.find("\"" + std::string(stage) + "\": {", at);
    ASSERT_NE(next, std::string::npos) << stage << " missing or out of order in\n" << document;
    at = next;
  }
}

// [unit->ZR-FORMAT-JSON-001]
TEST(RenderJsonTest, FindingMembersOmittedWhenAbsentAndInFixedOrder) {
  // Sets no severity, stage, line or requirement ID: the severity is then written as must, its
  // default, while the others are omitted.
  Finding bare;
  bare.code = "scan_error";
  bare.path = "locked.rs";
  bare.message = "Permission denied (os error 13)";
  Finding full;
  full.code = "requirement_quality";
  full.severity = Priority::Could;
  full.requirement_id = "REQ-A-001";
  full.stage = "doc";
  full.criterion = "contains-and";
  full.path = "p";
  full.line = 3;
  full.suggested_revision = "Split it";
  full.message = "m";

  // The first literal needs its own delimiter, because the message ends in a parenthesis followed
  // by a quote, which would close a plain raw string early.
  const std::pair<const Finding*, std::string_view> cases[] = {
      {&bare, R"j({
  "code": "scan_error",
  "severity": "must",
  "path": "locked.rs",
  "message": "Permission denied (os error 13)"
})j"},
      {&full, R"({
  "code": "requirement_quality",
  "severity": "could",
  "requirementId": "REQ-A-001",
  "stage": "doc",
  "criterion": "contains-and",
  "path": "p",
  "line": 3,
  "suggestedRevision": "Split it",
  "message": "m"
})"},
  };
  for (const auto& [finding, expected] : cases) {
    // A new writer for each case puts the finding at the top level, without indentation or
    // anything carried over from the case before.
    JsonWriter w;
    write_finding_json(w, *finding);
    EXPECT_EQ(w.take(), expected);
  }
}

// [unit->ZR-MANIFEST-TYPES-001]
TEST(RenderJsonTest, CountsByTypeCountsTypedEntriesInNameOrder) {
  // Entry 2 keeps its empty type and must be skipped, so five entries give counts that sum to
  // four.
  std::vector<RequirementTrace> entries(5);
  entries[0].req_type = "NFR";
  entries[1].req_type = "FR";
  entries[3].req_type = "FR";
  entries[4].req_type = "BR";
  const std::map<std::string, uint64_t> counts = counts_by_type(entries);
  EXPECT_EQ(counts, (std::map<std::string, uint64_t>{{"BR", 1}, {"FR", 2}, {"NFR", 1}}));
  // An entry without a type does not create a key with an empty name; the map stays empty.
  EXPECT_TRUE(counts_by_type({RequirementTrace{}}).empty());
}

TEST(RenderJsonTest, TextsAreEscapedInTheDocument) {
  Requirement a = requirement("REQ-A-001", {});
  // The title holds a real tab, quotes and a single backslash, each of which has to be escaped in
  // JSON, and an accented letter that does not.
  a.title = "Tab\there, \"quoted\", back\\slash, caf\u00e9";
  const TraceReport report = build_trace(manifest_with({a}), ScanResult{});
  const std::string document = render_json(report, all_entries(report));
  // The expected text is joined from two literals: the raw one shows the escapes as they stand in
  // the document, and the ordinary one is needed for the accented letter, since a raw string does
  // not interpret its escape. The letter must appear as UTF-8.
  EXPECT_NE(document.find(R"("title": "Tab\there, \"quoted\", back\\slash, caf)"
                          "\u00e9\","),
            std::string::npos)
      << document;
}

// Every format's `write` hands over exactly what its `render` returns; for
// JSON the pieces come from the streaming writer.
TEST(ReportFormatWriteTest, WriteGivesTheBytesOfRender) {
  // One complete report and one with findings, so that the list-writing parts of each format are
  // exercised too.
  const testing::FormatExample examples[] = {testing::two_requirement_example(),
                                             testing::incomplete_example()};
  for (const testing::FormatExample& example : examples) {
    for (const ReportFormat& format : report_formats()) {
      std::string written;
      // The pieces are joined in the order they arrive; a piece lost, repeated or out of place
      // makes the result differ from render.
      format.write(example.context(), [&written](std::string_view piece) { written += piece; });
      EXPECT_EQ(written, format.render(example.context())) << format.name;
    }
  }
}

// The table says which formats read the title and the link template; the
// command warns on what it says, so it must match what each renderer does
// with them.
TEST(ReportFormatTableTest, ReadsTitleAndLinkTemplateExactlyWhereTheTableSays) {
  const testing::FormatExample example = testing::two_requirement_example();
  for (const ReportFormat& format : report_formats()) {
    SCOPED_TRACE(std::string(format.name));
    // The rendering with neither field set is the reference for both comparisons below.
    const std::string plain = format.render(example.context());
    ReportContext titled = example.context();
    titled.title = "Unmistakable heading";
    // Comparing two truth values catches both errors: a format that uses the title though the
    // table denies it, and one that ignores it though the table claims it.
    EXPECT_EQ(format.render(titled) != plain, reads_field(format, ContextField::TITLE));
    // Starts again from an unchanged context, so that the title set above cannot be the cause of a
    // difference.
    ReportContext linked = example.context();
    linked.link_template = "https://git.example.com/r/blob/main/{path}#L{line}";
    EXPECT_EQ(format.render(linked) != plain, reads_field(format, ContextField::LINK_TEMPLATE));
  }
}

}  // namespace
}  // namespace zandrel
