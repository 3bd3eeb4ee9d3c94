// The human-readable block of one requirement and the finding line.
#include <gtest/gtest.h>

#include "output/output.h"
#include "trace/trace_fixtures.h"

namespace zandrel {
namespace {

using testing::external;
using testing::file;

// Serves twice: entry() opens these stages by default, and several tests pass the list as the
// print order. The expected blocks put unit before int, so the renderer has to follow this list
// and not sort the names.
const std::vector<std::string> BUILTIN_ORDER = {"doc", "impl", "unit", "int"};

// An entry with every stage of `stage_names` open, then the given ones filled.
RequirementTrace entry(std::string id, std::optional<std::string> title,
                       std::vector<std::string> required,
                       const std::vector<std::string>& stage_names = BUILTIN_ORDER) {
  RequirementTrace e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.required_stages = std::move(required);
  // A default StageTrace is incomplete and has no evidence, so the stage prints as "[--]" until
  // cover() replaces it.
  for (const std::string& name : stage_names) e.stages.insert_or_assign(name, StageTrace{});
  return e;
}

// Replaces the stage's whole trace, so a second call for the same stage would drop the evidence of
// the first. Completeness is set to true by hand and the required stages stay as they are, which
// lets a test pair a complete stage with one that is not required.
void cover(RequirementTrace& e, const std::string& stage, std::vector<Evidence> evidence) {
  e.stages.insert_or_assign(stage, StageTrace{std::move(evidence), true});
}

// Severity keeps its default, which the expected lines print as "[must]". Criterion, path and line
// are not set and so leave no piece in the line.
Finding missing(std::string id, std::string stage, std::string message) {
  Finding f;
  f.code = "missing_stage";
  f.requirement_id = std::move(id);
  f.stage = std::move(stage);
  f.message = std::move(message);
  return f;
}

TEST(RenderTextTest, ExampleBlockByteForByte) {
  RequirementTrace e = entry("REQ-A-001", "Alpha", {"doc", "impl"});
  cover(e, "doc", {file("a.md", 1)});
  const Finding f = missing("REQ-A-001", "impl", "Requirement is missing implementation evidence");

  EXPECT_EQ(render_requirement_text(e, {&f}, BUILTIN_ORDER),
            "REQ-A-001 \u2014 Alpha\n"
            "  required stages: [doc, impl]\n"
            "  [OK] doc\n"
            "        a.md:1\n"
            "  [--] impl\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=impl \u2014 Requirement is missing "
            "implementation evidence\n");
}

TEST(RenderTextTest, UntitledEntryWithSignoffAndUnrequiredCompleteStage) {
  // A missing title drops the dash from the first line, while the empty title of REQ-C-001 below
  // still prints the dash with nothing after it.
  RequirementTrace e = entry("REQ-B-001", std::nullopt, {});
  // One piece of evidence of each kind under a single stage: a file prints as path:line, "t.rs:9",
  // and an external one as its bare URL.
  cover(e, "unit", {file("t.rs", 9), external("https://ci.example/run/7")});

  EXPECT_EQ(render_requirement_text(e, {}, BUILTIN_ORDER),
            "REQ-B-001\n"
            "  required stages: []\n"
            "  [--] doc (not required)\n"
            "  [--] impl (not required)\n"
            "  [OK] unit (not required)\n"
            "        t.rs:9\n"
            "        https://ci.example/run/7\n"
            "  [--] int (not required)\n");
}

TEST(RenderTextTest, StageOrderDecidesWhichStagesPrintAndInWhatOrder) {
  // "qc" is in the entry but not in the order; "ghost" is in the order but
  // not in the entry: neither prints.
  RequirementTrace e = entry("REQ-C-001", "", {"qc", "int"}, {"doc", "int", "qc"});
  // Without a place in the order, even a complete stage stays out of the stage lines. The
  // "required stages" line still names qc, because it comes from the entry's own list.
  cover(e, "qc", {external("u")});

  EXPECT_EQ(render_requirement_text(e, {}, {"int", "ghost", "doc"}),
            "REQ-C-001 \u2014 \n"
            "  required stages: [qc, int]\n"
            "  [--] int\n"
            "  [--] doc (not required)\n");
}

TEST(RenderTextTest, CustomStagePrintsAfterBuiltInsInReportOrder) {
  // One list feeds both entry() and the renderer; a custom stage missing from either would not
  // print.
  const std::vector<std::string> order = {"doc", "impl", "unit", "int", "qc"};
  RequirementTrace e = entry("REQ-D-001", std::nullopt, {"qc"}, order);
  cover(e, "qc", {file("qc.md", 2)});
  EXPECT_EQ(render_requirement_text(e, {}, order),
            "REQ-D-001\n"
            "  required stages: [qc]\n"
            "  [--] doc (not required)\n"
            "  [--] impl (not required)\n"
            "  [--] unit (not required)\n"
            "  [--] int (not required)\n"
            "  [OK] qc\n"
            "        qc.md:2\n");
}

TEST(RenderTextTest, FindingsPrintInTheGivenOrder) {
  // Empty stage names and an empty order leave only the header lines and the findings.
  const RequirementTrace e = entry("REQ-A-001", std::nullopt, {}, {});
  const Finding second = missing("REQ-A-001", "unit", "b");
  const Finding first = missing("REQ-A-001", "doc", "a");
  // The unit finding goes in before the doc one, against both stage order and message order, so a
  // renderer that sorted would fail here.
  EXPECT_EQ(render_requirement_text(e, {&second, &first}, {}),
            "REQ-A-001\n"
            "  required stages: []\n"
            "  findings:\n"
            "    [must] missing_stage REQ-A-001 stage=unit \u2014 b\n"
            "    [must] missing_stage REQ-A-001 stage=doc \u2014 a\n");
}

TEST(FindingTextTest, PiecesInOrderAndAbsentOnesLeftOut) {
  struct Case {
    const char* name;
    Finding finding;
    std::string_view text;
  };
  const auto make = [](std::string code, Priority severity) {
    Finding f;
    f.code = std::move(code);
    f.severity = severity;
    return f;
  };
  Finding undeclared = make("undeclared_id", Priority::Must);
  undeclared.requirement_id = "REQ-Z-999";
  undeclared.path = "ghost.rs";
  undeclared.line = 7;
  undeclared.message = "Tag references an ID not declared in the manifest";
  Finding scan_error = make("scan_error", Priority::Must);
  scan_error.path = "locked.rs";
  scan_error.message = "Permission denied (os error 13)";
  Finding lint = make("requirement_quality", Priority::Should);
  lint.requirement_id = "REQ-A-001";
  lint.criterion = "contains-and";
  // Set only so that the comparison fails if the finding line ever shows it.
  lint.suggested_revision = "never printed";
  lint.message = "Title contains \"and\"";
  Finding line_only = make("parse_error", Priority::Could);
  // A line number is printed only as a suffix of a path, so with no path the 4 is dropped.
  line_only.line = 4;
  line_only.message = "m";
  // Built whole rather than field by field: g++ 12 at -O2 warns falsely
  // (-Wrestrict) inside libstdc++ on the one-letter assignments.
  const Finding everything{.code = "x",
                           .severity = Priority::Must,
                           .requirement_id = "REQ-A-001",
                           .stage = "s",
                           .criterion = "c",
                           .path = "p",
                           .line = 1,
                           .suggested_revision = std::nullopt,
                           .message = "m"};

  // The last row fixes the order of the pieces: severity, code, requirement id, criterion, stage,
  // path:line, dash, message. Criterion comes before stage although the initialiser above names
  // stage first.
  const Case cases[] = {
      {"undeclared", undeclared,
       "[must] undeclared_id REQ-Z-999 ghost.rs:7 \u2014 Tag references an ID not declared in the "
       "manifest"},
      {"path without line", scan_error,
       "[must] scan_error locked.rs \u2014 Permission denied (os error 13)"},
      {"lint", lint,
       "[should] requirement_quality REQ-A-001 criterion=contains-and \u2014 Title contains "
       "\"and\""},
      {"line without path prints nothing", line_only, "[could] parse_error \u2014 m"},
      {"every piece", everything, "[must] x REQ-A-001 criterion=c stage=s p:1 \u2014 m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finding_text(c.finding), c.text) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
