// The SARIF log of the check report: its exact bytes on the example, the
// encoding of paths as URIs, text that must stay valid JSON, and
// fingerprints that survive moved lines.
#include "output/sarif.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/check_report_example.h"

namespace zandrel {
namespace {

using testing::CheckReportExample;

// The whole log as bytes, including the two-space indent and the newline after the last brace. The
// literal is raw, so \n and \" inside it are two-character JSON escapes, not C++ ones. Rules stand
// in order of id and ruleIndex is a position in that array: missing_stage is 0 and undeclared_id
// is 4, so a new rule sorted in between shifts the indexes. A result's own level can differ from
// its rule's default, as the note and the warning here do.
constexpr std::string_view EXAMPLE_LOG = R"json({
  "$schema": "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json",
  "version": "2.1.0",
  "runs": [
    {
      "tool": {
        "driver": {
          "name": "zandrel",
          "version": "0.1.0",
          "rules": [
            {
              "id": "missing_stage",
              "name": "MissingStage",
              "shortDescription": {
                "text": "A requirement has no evidence for a stage it requires."
              },
              "fullDescription": {
                "text": "A requirement declared in zandrel.toml requires a stage (its own required_stages, or the policy's default), but no tag in the scanned sources and no sign-off gives evidence for that stage. The result points at the requirement's declaration."
              },
              "defaultConfiguration": {
                "level": "error"
              },
              "help": {
                "text": "Add a tag such as [unit->REQ-LOGIN-001] in a comment of the code, test or document that provides the evidence, or a [[signoffs]] entry in zandrel.toml with the URL of evidence kept outside the repository. If the requirement does not need the stage, remove it from the requirement's required_stages.",
                "markdown": "Add a tag in a comment of the code, test or document that provides the evidence:\n\n```cpp\n// [unit->REQ-LOGIN-001]\n```\n\nor, for evidence kept outside the repository, a sign-off in `zandrel.toml`:\n\n```toml\n[[signoffs]]\nrequirement = \"REQ-LOGIN-001\"\nstage = \"int\"\nurl = \"https://ci.example.com/runs/123\"\n```\n\nIf the requirement does not need the stage, remove it from its `required_stages`."
              }
            },
            {
              "id": "parse_error",
              "name": "MalformedTag",
              "shortDescription": {
                "text": "A tag-shaped token does not match [stage->REQ-ID]."
              },
              "fullDescription": {
                "text": "A comment holds a bracketed token with an arrow that looks like an evidence tag but breaks the grammar: the stage is neither built in (doc, impl, unit, int) nor declared in zandrel.toml, the id is not of the form REQ-ABC-001, or the token holds white space. Such a token gives no evidence."
              },
              "defaultConfiguration": {
                "level": "error"
              },
              "help": {
                "text": "Write the tag as [stage->REQ-ID] with no spaces, a known stage and a valid id, for example [impl->REQ-LOGIN-001]; declare a custom stage under [stages] in zandrel.toml before using it. If the brackets are not meant as a tag, reword the comment.",
                "markdown": "Write the tag as `[stage->REQ-ID]` with no spaces, a known stage and a valid id:\n\n```cpp\n// [impl->REQ-LOGIN-001]\n```\n\nA custom stage must be declared in `zandrel.toml` before it is used:\n\n```toml\n[stages.qc]\ndescription = \"Sign-off by a QC engineer\"\n```\n\nIf the brackets are not meant as a tag, reword the comment."
              }
            },
            {
              "id": "requirement_quality",
              "name": "RequirementQuality",
              "shortDescription": {
                "text": "A requirement title fails a quality check."
              },
              "fullDescription": {
                "text": "A requirement title in zandrel.toml is too short or too long, joins several capabilities with \" and \", holds a placeholder such as TODO or TBD, ends with \"etc.\", or repeats another requirement's title. The result points at the requirement's declaration."
              },
              "defaultConfiguration": {
                "level": "error"
              },
              "help": {
                "text": "Rewrite the title as one verifiable capability of 3 to 25 words, without placeholders or a trailing \"etc.\"; split a title that joins several capabilities into several requirements.",
                "markdown": "Rewrite the `title` as one verifiable capability of 3 to 25 words, without placeholders or a trailing \"etc.\":\n\n```toml\n[[requirements]]\nid = \"REQ-LOGIN-001\"\ntitle = \"Users sign in with their email address\"\n```\n\nSplit a title that joins several capabilities into several requirements."
              }
            },
            {
              "id": "scan_error",
              "name": "ScanError",
              "shortDescription": {
                "text": "A file or directory of the scanned trees could not be read."
              },
              "fullDescription": {
                "text": "zandrel could not read a file or directory under the scan roots of zandrel.toml: the operating system refused it, or a source file is not valid UTF-8. Tags in it were not counted, so evidence may be missing from the report."
              },
              "defaultConfiguration": {
                "level": "error"
              },
              "help": {
                "text": "Make the file readable and save it as UTF-8, or leave it out of the scan with a pattern in the exclude list of the [scan] table of zandrel.toml.",
                "markdown": "Make the file readable and save it as UTF-8, or leave it out of the scan in `zandrel.toml`:\n\n```toml\n[scan]\nexclude = [\"vendor/**\"]\n```"
              }
            },
            {
              "id": "undeclared_id",
              "name": "UndeclaredId",
              "shortDescription": {
                "text": "A tag names a requirement id the manifest lacks."
              },
              "fullDescription": {
                "text": "An evidence tag names a requirement id that zandrel.toml does not declare, so it counts for no requirement. The id may be misspelt, or the requirement may have been removed or renamed while its tags stayed behind."
              },
              "defaultConfiguration": {
                "level": "error"
              },
              "help": {
                "text": "Correct the id in the tag, declare the requirement in zandrel.toml, or remove the tag if its requirement is gone.",
                "markdown": "Correct the id in the tag, declare the requirement in `zandrel.toml`, or remove the tag if its requirement is gone:\n\n```toml\n[[requirements]]\nid = \"REQ-LOGIN-001\"\ntitle = \"Users sign in with their email address\"\n```"
              }
            }
          ]
        }
      },
      "results": [
        {
          "ruleId": "missing_stage",
          "ruleIndex": 0,
          "level": "note",
          "message": {
            "text": "REQ-A-001: Requirement is missing implementation evidence."
          },
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "zandrel.toml"
                },
                "region": {
                  "startLine": 1
                }
              }
            }
          ],
          "partialFingerprints": {
            "zandrelFinding/v1": "6a31f8ffe75de30a:1"
          }
        },
        {
          "ruleId": "missing_stage",
          "ruleIndex": 0,
          "level": "warning",
          "message": {
            "text": "REQ-B-001: Requirement is missing documentation evidence."
          },
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "zandrel.toml"
                },
                "region": {
                  "startLine": 6
                }
              }
            }
          ],
          "partialFingerprints": {
            "zandrelFinding/v1": "d88da015f5718f4e:1"
          }
        },
        {
          "ruleId": "undeclared_id",
          "ruleIndex": 4,
          "level": "error",
          "message": {
            "text": "REQ-Z-999: Tag references an ID not declared in the manifest."
          },
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "src/ghost.rs"
                },
                "region": {
                  "startLine": 7
                }
              }
            }
          ],
          "partialFingerprints": {
            "zandrelFinding/v1": "ca57a9c671484c6f:1"
          }
        }
      ]
    }
  ]
}
)json";

// [unit->ZR-FORMAT-SARIF-001]
TEST(SarifFormat, ExampleLogExactly) {
  const CheckReportExample example;
  // Compares raw bytes, so key order, indentation and the final newline all count. The tests below
  // parse the log instead and look at single values.
  EXPECT_EQ(render_sarif(example.context()), EXAMPLE_LOG);
}

TEST(SarifFormat, DriverVersionIsTheToolVersion) {
  const CheckReportExample example;
  ReportContext context = example.context();
  // A version unlike the one in EXAMPLE_LOG shows that the driver version comes from the context
  // and is not a constant; the "-rc.1" suffix has to pass through unchanged.
  context.tool_version = "2.0.0-rc.1";
  const nlohmann::json log = nlohmann::json::parse(render_sarif(context));
  EXPECT_EQ(log["runs"][0]["tool"]["driver"]["version"], "2.0.0-rc.1");
}

TEST(SarifFormat, CleanReportHasRulesAndNoResults) {
  const Manifest manifest = testing::manifest_with({});
  const TraceReport report = build_trace(manifest, ScanResult{});
  const nlohmann::json log = nlohmann::json::parse(
      render_sarif(ReportContext{.report = report, .manifest = manifest, .tool_version = "0.1.0"}));
  // The rules array does not depend on the findings: five rules are present although no result
  // refers to them.
  EXPECT_EQ(log["runs"][0]["tool"]["driver"]["rules"].size(), 5u);
  // A null also has size 0 in nlohmann::json, so the comparison with an empty array is what tells
  // [] from null.
  EXPECT_EQ(log["runs"][0]["results"], nlohmann::json::array());
}

// Encoding goes byte by byte over the UTF-8 path with upper-case hex digits, so one character may
// give several escapes: U+00E9 is the bytes C3 A9 and becomes %C3%A9. The slash stays, as it
// separates path segments, while a backslash counts as an ordinary byte of a name and becomes %5C.
TEST(SarifUri, PercentEncodesWhatAUriPathCannotHold) {
  struct Case {
    std::string_view path;
    std::string_view uri;
  };
  // "100%.md" becomes "100%25.md": a percent sign is treated as data, not as the start of an
  // escape, so encoding the result again would give "100%2525.md". A path must therefore be
  // encoded exactly once.
  const Case cases[] = {
      {"src/a.rs", "src/a.rs"},
      {"docs/read me.md", "docs/read%20me.md"},
      {"100%.md", "100%25.md"},
      {"a#b.md", "a%23b.md"},
      {"what?.md", "what%3F.md"},
      {"caf\u00e9/\u65e5\u672c.md", "caf%C3%A9/%E6%97%A5%E6%9C%AC.md"},
      {"bad\xef\xbf\xbd.rs", "bad%EF%BF%BD.rs"},  // U+FFFD, the scan's stand-in for bad bytes
      {"dir\\file.rs", "dir%5Cfile.rs"},
      {"c:/x.rs", "c%3A/x.rs"},  // never read as a scheme
      {"a\"<>[]{}|^`.rs", "a%22%3C%3E%5B%5D%7B%7D%7C%5E%60.rs"},
      {"tab\there\x7f", "tab%09here%7F"},
      {"keep-._~!$&'()*+,;=@/Z9", "keep-._~!$&'()*+,;=@/Z9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percent_encode_path(c.path), c.uri) << c.path;
  }
}

// A report holding `findings` as they are, over a manifest that declares
// REQ-A-001 at line 3.
struct HandMadeReport {
  // Bypasses build_trace so that the findings reach the renderer just as the test wrote them,
  // including combinations that a scan might not produce.
  explicit HandMadeReport(std::vector<Finding> findings) {
    Requirement a = testing::requirement("REQ-A-001", {"doc"});
    // A line other than 1 tells two anchors apart: a result placed at the requirement's
    // declaration reports 3, one that falls back to the top of the manifest reports 1.
    a.line = 3;
    manifest = testing::manifest_with({a});
    report.findings = std::move(findings);
  }
  // Parsing doubles as a check: nlohmann's parse throws on malformed JSON, so an unescaped quote
  // or control character fails the calling test before it reads a value.
  nlohmann::json render() const {
    return nlohmann::json::parse(render_sarif(
        ReportContext{.report = report, .manifest = manifest, .tool_version = "0.1.0"}));
  }
  Manifest manifest;
  TraceReport report;
};

// Stage and criterion stay unset, so a test that needs them assigns them afterwards. An absent
// path or line is meaningful: it selects the fallback anchors that the regression cases below
// check.
Finding make_finding(std::string_view code, Priority severity, std::optional<std::string> id,
                     std::optional<std::string> path, std::optional<uint64_t> line,
                     std::string message) {
  Finding f;
  f.code = std::string(code);
  f.severity = severity;
  f.requirement_id = std::move(id);
  f.path = std::move(path);
  f.line = line;
  f.message = std::move(message);
  return f;
}

// Text from the repository that a log must carry unharmed: every row must
// still parse as JSON and give back the message and location it was given.
TEST(SarifFormat, HostileTextStaysValidJson) {
  struct Case {
    std::string_view name;
    Finding finding;
    std::string_view message_text;
    std::string_view uri;
    uint64_t line;
  };
  const Case cases[] = {
      {"quotes and backslashes",
       make_finding(CODE_SCAN_ERROR, Priority::Must, std::nullopt, "a\"b\\c.rs", std::nullopt,
                    "cannot read \"a\\\"b\\\\c.rs\""),
       "cannot read \"a\\\"b\\\\c.rs\".", "a%22b%5Cc.rs", 1},
      {"control characters",
       make_finding(CODE_SCAN_ERROR, Priority::Must, std::nullopt, "x.rs", std::nullopt,
                    "line\none\ttab\x01\x1f\x7f end"),
       "line\none\ttab\x01\x1f\x7f end.", "x.rs", 1},
      {"angle brackets and percent signs",
       make_finding(CODE_UNDECLARED_ID, Priority::Must, "REQ-<B>-%2F", "<b>%2F.md", 2,
                    "100% <b>sure</b>"),
       "REQ-<B>-%2F: 100% <b>sure</b>.", "%3Cb%3E%252F.md", 2},
      {"non-ASCII text",
       make_finding(CODE_REQUIREMENT_QUALITY, Priority::Could, "REQ-A-001", std::nullopt,
                    std::nullopt, "title contains ' and ' \u2014 caf\u00e9 \U0001F600"),
       "REQ-A-001: title contains ' and ' \u2014 caf\u00e9 \U0001F600.", "zandrel.toml", 3},
  };
  for (const Case& c : cases) {
    // Each row gets a report of its own, so result 0 is that row's finding. The log is a named
    // variable because the references below point into it.
    const nlohmann::json log = HandMadeReport({c.finding}).render();
    const nlohmann::json& result = log["runs"][0]["results"][0];
    EXPECT_EQ(result["message"]["text"], c.message_text) << c.name;
    const nlohmann::json& location = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], c.uri) << c.name;
    EXPECT_EQ(location["region"]["startLine"], c.line) << c.name;
  }
}

TEST(SarifFingerprint, LeavesOutTheLineAndKeepsEveryOtherField) {
  // The same code, id and path as the last result of EXAMPLE_LOG, hence the same fingerprint; the
  // shortened message already makes no difference.
  const Finding base = make_finding(CODE_UNDECLARED_ID, Priority::Must, "REQ-Z-999", "src/ghost.rs",
                                    7, "Tag references an ID");
  const std::string fingerprint = finding_fingerprint(base, 1);
  // A pinned value: a change to the hash or to the way fields are joined would give known results
  // new fingerprints, so that new logs no longer match earlier ones, and it shows up here.
  EXPECT_EQ(fingerprint, "ca57a9c671484c6f:1");

  Finding moved = base;
  // Message and severity are left out along with the line, so rewording a finding or changing its
  // priority keeps its identity too.
  moved.line = 70;
  moved.message = "another wording";
  moved.severity = Priority::Could;
  EXPECT_EQ(finding_fingerprint(moved, 1), fingerprint);

  struct Change {
    std::string_view name;
    void (*apply)(Finding&);
  };
  const Change changes[] = {
      {"code", [](Finding& f) { f.code = "parse_error"; }},
      {"requirement id", [](Finding& f) { f.requirement_id = "REQ-Z-998"; }},
      {"no requirement id", [](Finding& f) { f.requirement_id.reset(); }},
      {"stage", [](Finding& f) { f.stage = "impl"; }},
      {"criterion", [](Finding& f) { f.criterion = "length"; }},
      {"path", [](Finding& f) { f.path = "src/ghost2.rs"; }},
      {"no path", [](Finding& f) { f.path.reset(); }},
      // Fields are framed, so text cannot slide from one into the next.
      {"text moved between fields",
       [](Finding& f) {
         // Joined without framing, id and path would read "REQ-Z-999src/ghost.rs" both here and in
         // the base finding and hash alike. The path is set to empty, not reset, so it is present
         // with no characters.
         f.requirement_id = "REQ-Z-999src/ghost.rs";
         f.path = "";
       }},
  };
  for (const Change& change : changes) {
    // A fresh copy per row keeps the changes from adding up, so a failure names the one change at
    // fault.
    Finding changed = base;
    change.apply(changed);
    EXPECT_NE(finding_fingerprint(changed, 1), fingerprint) << change.name;
  }
  // The second argument is the occurrence number and goes only into the suffix after the colon;
  // the hash in front is unchanged.
  EXPECT_EQ(finding_fingerprint(base, 2), "ca57a9c671484c6f:2");
}

// Returns the whole partialFingerprints objects in result order. Comparing two such lists
// therefore also checks the key "zandrelFinding/v1", the number of results and their order.
std::vector<nlohmann::json> fingerprints_of(const nlohmann::json& log) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& result : log["runs"][0]["results"]) {
    out.push_back(result["partialFingerprints"]);
  }
  return out;
}

// [unit->ZR-FORMAT-SARIF-001]
TEST(SarifFormat, FingerprintsSurviveMovedLines) {
  const CheckReportExample example;
  const nlohmann::json before = nlohmann::json::parse(render_sarif(example.context()));

  // Lines inserted above every declaration and above the tag.
  Manifest moved_manifest = example.manifest;
  moved_manifest.requirements[0].line = 4;
  moved_manifest.requirements[1].line = 12;
  ScanResult scan;
  // The doc hit keeps REQ-A-001's doc stage filled, so the report has the same three findings as
  // the example; without it there would be one more missing stage.
  scan.hits = {testing::hit("doc", "REQ-A-001", "a.md", 3),
               testing::hit("impl", "REQ-Z-999", "src/ghost.rs", 19)};
  const TraceReport moved_report = build_trace(moved_manifest, scan);
  const nlohmann::json after = nlohmann::json::parse(render_sarif(
      ReportContext{.report = moved_report, .manifest = moved_manifest, .tool_version = "0.1.0"}));

  EXPECT_EQ(fingerprints_of(after), fingerprints_of(before));
  // Confirms that the new lines did reach the log. Without this, the equality above would also
  // hold for a renderer that ignored the moved input.
  std::vector<uint64_t> lines;
  for (const nlohmann::json& result : after["runs"][0]["results"]) {
    lines.push_back(result["locations"][0]["physicalLocation"]["region"]["startLine"]);
  }
  EXPECT_EQ(lines, (std::vector<uint64_t>{4, 12, 19}));
}

// The first two findings differ only in their line, which the hash leaves out, so the suffix has
// to tell them apart: it counts equal findings in report order and gives :1 and :2. The finding in
// b.md has another hash and starts again at 1, so the count belongs to the hash and not to the
// rule.
TEST(SarifFormat, EqualFindingsGetDistinctFingerprintsInOrder) {
  const HandMadeReport report({
      make_finding(CODE_PARSE_ERROR, Priority::Must, std::nullopt, "a.md", 2, "bad"),
      make_finding(CODE_PARSE_ERROR, Priority::Must, std::nullopt, "a.md", 9, "bad"),
      make_finding(CODE_PARSE_ERROR, Priority::Must, std::nullopt, "b.md", 4, "bad"),
  });
  const std::vector<nlohmann::json> fingerprints = fingerprints_of(report.render());
  // Stops the test on a wrong count, because the indexing below would read past the end.
  ASSERT_EQ(fingerprints.size(), 3u);
  const std::string a_first = fingerprints[0]["zandrelFinding/v1"];
  const std::string a_second = fingerprints[1]["zandrelFinding/v1"];
  const std::string b_first = fingerprints[2]["zandrelFinding/v1"];
  // A fingerprint is 16 hex digits, a colon and the count, as in "6a31f8ffe75de30a:1". Seventeen
  // characters cover the digits and the colon; the last check takes the 16 digits alone.
  EXPECT_EQ(a_first.substr(0, 17), a_second.substr(0, 17));
  EXPECT_TRUE(a_first.ends_with(":1")) << a_first;
  EXPECT_TRUE(a_second.ends_with(":2")) << a_second;
  EXPECT_TRUE(b_first.ends_with(":1")) << b_first;
  EXPECT_NE(a_first.substr(0, 16), b_first.substr(0, 16));
}

// ---- Regression cases ------------------------------------------------------

TEST(SarifRegression, AnchorsThatNeedCare) {
  struct Case {
    std::string_view name;
    Finding finding;
    std::string_view uri;
    uint64_t line;
    std::string_view message_text;
  };
  const Case cases[] = {
      {"an unreadable file has no line: line 1 of the file",
       make_finding(CODE_SCAN_ERROR, Priority::Must, std::nullopt, "src/locked.rs", std::nullopt,
                    "Permission denied (os error 13)"),
       "src/locked.rs", 1, "Permission denied (os error 13)."},
      {"a walk failure naming the root \".\" lands on the manifest",
       make_finding(CODE_SCAN_ERROR, Priority::Must, std::nullopt, ".", std::nullopt,
                    "Too many open files (os error 24)"),
       "zandrel.toml", 1, "Too many open files (os error 24)."},
      {"a root written \"./src\" never gives a \"./\" URI",
       make_finding(CODE_SCAN_ERROR, Priority::Must, std::nullopt, "./src", std::nullopt, "x"),
       "src", 1, "x."},
      {"a message that ends a sentence gets no second full stop",
       make_finding(CODE_MISSING_STAGE, Priority::Should, "REQ-A-001", std::nullopt, std::nullopt,
                    "Done."),
       "zandrel.toml", 3, "REQ-A-001: Done."},
      {"a requirement the manifest does not know lands on line 1",
       make_finding(CODE_MISSING_STAGE, Priority::Must, "REQ-GONE-001", std::nullopt, std::nullopt,
                    "m"),
       "zandrel.toml", 1, "REQ-GONE-001: m."},
  };
  for (const Case& c : cases) {
    // Copies the result out of the log. render() returns a temporary that is gone after this
    // statement, so a reference taken through operator[] would dangle; the location below refers
    // into the copy.
    const nlohmann::json result = HandMadeReport({c.finding}).render()["runs"][0]["results"][0];
    const nlohmann::json& location = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], c.uri) << c.name;
    EXPECT_EQ(location["region"]["startLine"], c.line) << c.name;
    EXPECT_EQ(result["message"]["text"], c.message_text) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
