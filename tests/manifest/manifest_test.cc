// Loading manifests from text: the records built, the defaults applied, and
// the first fault reported. Repository-layout cases are in load_test.cc.
#include "zandrel/manifest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// A compact, complete rendering of a manifest, one record per line, so that a
// table row can state everything `load` produced.
std::string describe(const Manifest& m) {
  // Nothing is sorted, merged or filtered here: the loops print the vectors as the loader left
  // them, so the order in an expected string checks the loader's own ordering. `warnings` and a
  // requirement's `text` and `line` are not printed. A change to those cannot fail a row that
  // compares this rendering; the warnings are compared directly in
  // ExcludePatternsNamingADirectoryAreWarnedAbout.
  std::ostringstream out;
  // Keeps an absent value apart from an empty one: a missing title prints as -, while title = ""
  // prints as ''. The quotes also keep a text that is itself a hyphen distinct, since it prints as
  // '-'.
  const auto optional = [](const std::optional<std::string>& text) {
    return text ? "'" + *text + "'" : std::string("-");
  };
  // Each root brings its own leading blank and quotes, so an empty list leaves a bare "roots:"
  // while a list holding one empty string gives "roots: ''". The rows on `roots = []` and on
  // unnormalised roots depend on that difference.
  out << "roots:";
  for (const auto& root : m.roots) out << " '" << root.string() << "'";
  // The label is written even when there are no patterns, so the shortest rendering, that of an
  // empty manifest file, is still two lines: "roots: '.'" and "exclude:".
  out << "\nexclude:";
  for (const auto& pattern : m.exclude) out << " '" << pattern << "'";
  out << "\n";
  // Names of types and stages stand without quotes because their grammars admit no blanks or
  // quotes. Ids and URLs are free text and are quoted, which makes leading and trailing blanks
  // visible in a comparison.
  for (const auto& type : m.types) {
    out << "type " << type.name << " " << optional(type.description) << "\n";
  }
  for (const auto& stage : m.custom_stages) {
    out << "stage " << stage.name << " " << optional(stage.description) << "\n";
  }
  for (const auto& r : m.requirements) {
    out << "req '" << r.id << "' title=" << optional(r.title) << " type=" << optional(r.req_type)
        << " stages=[";
    // The comma goes before every item but the first, so three stages read [doc,impl,unit], an
    // empty list reads [] and a repeated stage stays visible as [int,int].
    for (size_t i = 0; i < r.required_stages.size(); ++i) {
      out << (i ? "," : "") << r.required_stages[i];
    }
    // label() gives the word the manifest itself uses, so an omitted priority shows up as "must"
    // in the expected text, just as a written one does.
    out << "] " << label(r.priority) << "\n";
  }
  for (const auto& s : m.signoffs) {
    out << "signoff '" << s.requirement << "' '" << s.stage << "' '" << s.url << "'\n";
  }
  return out.str();
}

// GoogleTest builds a new fixture object for each TEST_F, so tests do not see one another's files.
// The rows of one table do share a single repository, and whatever a test creates in it before its
// loop is there for all of its rows.
class ManifestLoadText : public ::testing::Test {
 protected:
  // The text goes straight to load_text and is not written to disk first, yet parse errors still
  // call it zandrel.toml. The directory passed along matters all the same: scan roots are resolved
  // against it, which is why "." loads and "missing" is refused.
  Result<Manifest, ManifestError> load_from(std::string_view text) {
    return load_text(text, repo_.base());
  }
  // Owns the directory that load_from passes as the repository root, so it has to outlive the
  // calls made in a test; as a fixture member it does.
  TempRepo repo_;
};

// The views point at string literals, which live for the whole program. A row built from a
// temporary std::string would leave them dangling; the warnings test below therefore uses
// std::string for the texts it assembles.
struct GoodCase {
  std::string_view name;
  std::string_view toml;
  std::string_view expected;  // describe() of the result
};

// Each row is compared as a whole rendering, so a default that leaks into an unrelated field fails
// too. Required stages come from the first source present: the requirement's own list, then
// policy.required_stages, then the built-in doc, impl, unit. With a policy of ["doc"], A without a
// list gets [doc], and B with ["int", "int"] keeps [int,int]. An empty own list counts as present
// and gives [].
TEST_F(ManifestLoadText, BuildsRecordsAndAppliesDefaults) {
  // The roots used in these rows are ".", "./", "./." and "", all of which resolve to the
  // repository directory itself, so no row needs files or subdirectories. A new row that names
  // another root would have to create it first, because a root that does not exist is a load
  // error.
  const GoodCase cases[] = {
      {"empty file", "", "roots: '.'\nexclude:\n"},
      {"one requirement gets the default stages and priority must",
       "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"a\"\n",
       "roots: '.'\nexclude:\nreq 'REQ-A-001' title='a' type=- stages=[doc,impl,unit] must\n"},
      {"priorities",
       "[[requirements]]\nid = \"A\"\npriority = \"must\"\n"
       "[[requirements]]\nid = \"B\"\npriority = \"should\"\n"
       "[[requirements]]\nid = \"C\"\npriority = \"could\"\n",
       "roots: '.'\nexclude:\n"
       "req 'A' title=- type=- stages=[doc,impl,unit] must\n"
       "req 'B' title=- type=- stages=[doc,impl,unit] should\n"
       "req 'C' title=- type=- stages=[doc,impl,unit] could\n"},
      {"exclude patterns kept as written, in order",
       "[scan]\nexclude = [\"docs/plans/*\", \"vendor/**\"]\n",
       "roots: '.'\nexclude: 'docs/plans/*' 'vendor/**'\n"},
      {"an empty roots list means no roots, not the default", "[scan]\nroots = []\n",
       "roots:\nexclude:\n"},
      {"roots kept as written, not normalised", "[scan]\nroots = [\"./\", \"./.\", \"\", \".\"]\n",
       "roots: './' './.' '' '.'\nexclude:\n"},
      {"types sorted by byte order whatever the file order",
       "[types]\nNFR = { description = \"Non-functional requirement\" }\n"
       "FR = { description = \"Functional requirement\" }\nB = {}\n"
       "[[requirements]]\nid = \"REQ-A-001\"\ntype = \"FR\"\n",
       "roots: '.'\nexclude:\ntype B -\ntype FR 'Functional requirement'\n"
       "type NFR 'Non-functional requirement'\n"
       "req 'REQ-A-001' title=- type='FR' stages=[doc,impl,unit] must\n"},
      {"custom stage used by a requirement replaces the default list",
       "[stages.qc]\ndescription = \"QC engineer signoff\"\n"
       "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"a\"\nrequired_stages = [\"doc\", \"qc\"]\n",
       "roots: '.'\nexclude:\nstage qc 'QC engineer signoff'\n"
       "req 'REQ-A-001' title='a' type=- stages=[doc,qc] must\n"},
      {"custom stages sorted by byte order", "[stages.zz]\n[stages.qc]\n[stages.a-b_1]\n",
       "roots: '.'\nexclude:\nstage a-b_1 -\nstage qc -\nstage zz -\n"},
      {"an empty own list means no required stage",
       "[[requirements]]\nid = \"A\"\nrequired_stages = []\n",
       "roots: '.'\nexclude:\nreq 'A' title=- type=- stages=[] must\n"},
      {"policy list is the default; an own list is never merged with it",
       "[policy]\nrequired_stages = [\"doc\"]\n"
       "[[requirements]]\nid = \"A\"\n"
       "[[requirements]]\nid = \"B\"\nrequired_stages = [\"int\", \"int\"]\n",
       "roots: '.'\nexclude:\n"
       "req 'A' title=- type=- stages=[doc] must\n"
       "req 'B' title=- type=- stages=[int,int] must\n"},
      {"policy may name a custom stage",
       "[stages.qc]\n[policy]\nrequired_stages = [\"qc\", \"doc\"]\n[[requirements]]\nid = \"A\"\n",
       "roots: '.'\nexclude:\nstage qc -\nreq 'A' title=- type=- stages=[qc,doc] must\n"},
      {"policy table without a list keeps the built-in default",
       "[policy]\n[[requirements]]\nid = \"A\"\n",
       "roots: '.'\nexclude:\nreq 'A' title=- type=- stages=[doc,impl,unit] must\n"},
      {"sign-off on a custom stage, texts unchanged, url untrimmed",
       "[stages.qc]\n[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"qc\"]\n"
       "[[signoffs]]\nrequirement = \"REQ-A-001\"\nstage = \"qc\"\nurl = \"  https://qa/1 \"\n",
       "roots: '.'\nexclude:\nstage qc -\nreq 'REQ-A-001' title=- type=- stages=[qc] must\n"
       "signoff 'REQ-A-001' 'qc' '  https://qa/1 '\n"},
      {"sign-off may name a requirement declared further down and a stage it does not require",
       "[[signoffs]]\nrequirement = \"B\"\nstage = \"int\"\nurl = \"u\"\n"
       "[[signoffs]]\nrequirement = \"B\"\nstage = \"int\"\nurl = \"u\"\n"
       "[[requirements]]\nid = \"B\"\n",
       "roots: '.'\nexclude:\nreq 'B' title=- type=- stages=[doc,impl,unit] must\n"
       "signoff 'B' 'int' 'u'\nsignoff 'B' 'int' 'u'\n"},
      {"ids and titles are free text, kept exactly",
       "[[requirements]]\nid = \" req-a-001 \"\ntitle = \"\"\n",
       "roots: '.'\nexclude:\nreq ' req-a-001 ' title='' type=- stages=[doc,impl,unit] must\n"},
      {"a type is free when no type is declared", "[[requirements]]\nid = \"A\"\ntype = \"FR\"\n",
       "roots: '.'\nexclude:\nreq 'A' title=- type='FR' stages=[doc,impl,unit] must\n"},
      {"an empty types table declares nothing",
       "[types]\n[[requirements]]\nid = \"A\"\ntype = \"FR\"\n",
       "roots: '.'\nexclude:\nreq 'A' title=- type='FR' stages=[doc,impl,unit] must\n"},
      {"unknown keys are ignored at every level",
       "extra = 1\n[scan]\nroots = [\".\"]\ndepth = 3\n[policy]\nstrict = true\n"
       "[types.FR]\ndescription = \"F\"\ncolour = \"red\"\n"
       "[stages.qc]\nowner = { name = \"x\" }\n"
       "[[requirements]]\nid = \"A\"\ntype = \"FR\"\nestimate = 2.5\n"
       "[[signoffs]]\nrequirement = \"A\"\nstage = \"qc\"\nurl = \"u\"\ndate = 2024-01-01\n"
       "[other.table]\nx = [1, 2]\n",
       "roots: '.'\nexclude:\ntype FR 'F'\nstage qc -\n"
       "req 'A' title=- type='FR' stages=[doc,impl,unit] must\nsignoff 'A' 'qc' 'u'\n"},
      {"inline arrays of tables read like sections",
       "requirements = [{ id = \"A\" }, { id = \"B\", priority = \"could\" }]\n",
       "roots: '.'\nexclude:\n"
       "req 'A' title=- type=- stages=[doc,impl,unit] must\n"
       "req 'B' title=- type=- stages=[doc,impl,unit] could\n"},
  };
  for (const GoodCase& c : cases) {
    auto loaded = load_from(c.toml);
    // A failed load has no value to describe, so the assertion has to stop the test before value()
    // is reached. That also skips the rows after the failing one, whereas a mere mismatch in the
    // next check lets the loop go on.
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().message;
    EXPECT_EQ(describe(loaded.value()), c.expected) << c.name;
  }
}

// Shared by three tables: single faults, competing faults and parse failures. The message is
// compared in full, with its "manifest_error: " prefix, so rewording any diagnostic means changing
// the rows that quote it.
struct BadCase {
  std::string_view name;
  // A view can carry an explicit length, which the "binary garbage" row needs: its third byte is
  // zero, and a view made from the bare literal would end there with 2 bytes instead of 4.
  std::string_view toml;
  std::string_view message;
};

// [unit->ZR-MANIFEST-VALIDATE-001]
// [unit->ZR-MANIFEST-TYPES-001]
TEST_F(ManifestLoadText, RejectsFaultsWithTheirWholeMessage) {
  // Some rows put accepted values before the fault to show what is allowed. With the ids "a", "A",
  // "a " and "A", the message names 'A', so the first three passed as distinct and the fourth is
  // the duplicate. In the same way signoffs[1] is reported for a blank URL after a good
  // signoffs[0]. The last row writes its blanks as TOML escapes, which the parser turns into
  // U+00A0, a tab and U+3000 before the URL is checked.
  const BadCase cases[] = {
      // Custom stages and types.
      {"stage collides with built-in", "[stages.impl]\n",
       "manifest_error: custom stage 'impl' collides with a built-in stage"},
      {"stage name upper case", "[stages.\"QC\"]\n",
       "manifest_error: invalid custom stage name 'QC' (expected [a-z][a-z0-9_-]*)"},
      {"stage name starts with digit", "[stages.1qc]\n",
       "manifest_error: invalid custom stage name '1qc' (expected [a-z][a-z0-9_-]*)"},
      {"stage name empty", "[stages.\"\"]\n",
       "manifest_error: invalid custom stage name '' (expected [a-z][a-z0-9_-]*)"},
      {"stage name non-ASCII letter", "[stages.\"qé\"]\n",
       "manifest_error: invalid custom stage name 'qé' (expected [a-z][a-z0-9_-]*)"},
      {"type name lower case", "[types.functional]\n",
       "manifest_error: invalid requirement type 'functional' (expected [A-Z][A-Z0-9_-]*)"},
      {"type name with a dot", "[types.\"F.R\"]\n",
       "manifest_error: invalid requirement type 'F.R' (expected [A-Z][A-Z0-9_-]*)"},
      // Policy.
      {"policy names an unknown stage", "[policy]\nrequired_stages = [\"doc\", \"smoke\"]\n",
       "manifest_error: invalid stage 'smoke' in policy.required_stages"},
      {"stage membership is case-sensitive", "[policy]\nrequired_stages = [\"Doc\"]\n",
       "manifest_error: invalid stage 'Doc' in policy.required_stages"},
      // Scan.
      {"absolute root", "[scan]\nroots = [\"/\"]\n",
       "manifest_error: scan root '/' must not be absolute"},
      {"missing root", "[scan]\nroots = [\".\", \"missing\"]\n",
       "manifest_error: scan root 'missing' is unreadable or does not exist"},
      {"absolute exclude", "[scan]\nexclude = [\"/tmp/*\"]\n",
       "manifest_error: scan exclude '/tmp/*' must not be absolute"},
      {"unclosed class", "[scan]\nexclude = [\"docs/plans/*\", \"docs/[plans\"]\n",
       "manifest_error: scan exclude 'docs/[plans' is not a valid glob pattern"},
      {"three stars", "[scan]\nexclude = [\"a/***\"]\n",
       "manifest_error: scan exclude 'a/***' is not a valid glob pattern"},
      {"double star inside a component", "[scan]\nexclude = [\"src/**.rs\"]\n",
       "manifest_error: scan exclude 'src/**.rs' is not a valid glob pattern"},
      // Requirements.
      {"duplicate id",
       "[[requirements]]\nid = \"REQ-A-001\"\n[[requirements]]\nid = \"REQ-A-001\"\n",
       "manifest_error: duplicate requirement id 'REQ-A-001'"},
      {"ids differing only in case are distinct, blanks count",
       "[[requirements]]\nid = \"a\"\n[[requirements]]\nid = \"A\"\n[[requirements]]\nid = \"a \"\n"
       "[[requirements]]\nid = \"A\"\n",
       "manifest_error: duplicate requirement id 'A'"},
      {"own list names an unknown stage",
       "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"smoke\"]\n",
       "manifest_error: invalid stage 'smoke' in requirements[REQ-A-001].required_stages"},
      {"priority high", "[[requirements]]\nid = \"REQ-A-001\"\npriority = \"high\"\n",
       "manifest_error: invalid priority 'high' in requirements[REQ-A-001] (expected must, should, "
       "or could)"},
      {"priority capitalised", "[[requirements]]\nid = \"REQ-A-001\"\npriority = \"Must\"\n",
       "manifest_error: invalid priority 'Must' in requirements[REQ-A-001] (expected must, should, "
       "or could)"},
      {"type fails the grammar", "[[requirements]]\nid = \"REQ-A-001\"\ntype = \"functional\"\n",
       "manifest_error: invalid type 'functional' in requirements[REQ-A-001] (expected "
       "[A-Z][A-Z0-9_-]*)"},
      {"type fails the grammar even when types are declared",
       "[types.FR]\n[[requirements]]\nid = \"REQ-A-001\"\ntype = \"\"\n",
       "manifest_error: invalid type '' in requirements[REQ-A-001] (expected [A-Z][A-Z0-9_-]*)"},
      {"type not declared", "[types.FR]\n[[requirements]]\nid = \"REQ-A-001\"\ntype = \"NFR\"\n",
       "manifest_error: unknown type 'NFR' in requirements[REQ-A-001]"},
      // Sign-offs.
      {"undeclared requirement",
       "[[requirements]]\nid = \"REQ-A-001\"\n"
       "[[signoffs]]\nrequirement = \"REQ-Z-999\"\nstage = \"int\"\nurl = \"u\"\n",
       "manifest_error: signoffs[0] references undeclared requirement 'REQ-Z-999'"},
      {"unknown stage",
       "[[requirements]]\nid = \"REQ-A-001\"\n"
       "[[signoffs]]\nrequirement = \"REQ-A-001\"\nstage = \"smoke\"\nurl = \"u\"\n",
       "manifest_error: signoffs[0] uses invalid stage 'smoke'"},
      {"blank url counts its position from 0",
       "[[requirements]]\nid = \"REQ-A-001\"\n"
       "[[signoffs]]\nrequirement = \"REQ-A-001\"\nstage = \"int\"\nurl = \"u\"\n"
       "[[signoffs]]\nrequirement = \"REQ-A-001\"\nstage = \"int\"\nurl = \"   \"\n",
       "manifest_error: signoffs[1] has empty url"},
      {"url of Unicode white space only",
       "[[requirements]]\nid = \"REQ-A-001\"\n"
       "[[signoffs]]\nrequirement = \"REQ-A-001\"\nstage = \"int\"\nurl = \"\\u00A0\\t\\u3000\"\n",
       "manifest_error: signoffs[0] has empty url"},
  };
  for (const BadCase& c : cases) {
    auto loaded = load_from(c.toml);
    // error() is meaningful only for a failed load, so a manifest that is wrongly accepted ends
    // the test here, with the row's name, before the message is read.
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
}

// The rows hold competing faults, and the loader reports one. The order fixed here is: shape
// errors, stages, types, policy, scan roots, scan excludes, requirements, sign-offs. Within a
// requirement it is duplicate id, stages, priority, type; within a sign-off it is requirement,
// stage, URL. Moving a check in the loader changes which message a user sees first, and a row here
// fails.
TEST_F(ManifestLoadText, ReportsTheFirstFaultInRuleOrder) {
  // Byte order puts upper case before lower case: 'Q' is 0x51 and 'i' is 0x69, so "QC" is reported
  // although [stages.impl] stands first in the text. "Zz" precedes "aA" for the same reason. Roots
  // and requirements go in file order instead, and one item passes all its checks before the next
  // is looked at: the missing root is reported ahead of the absolute one behind it, and a bad
  // priority ahead of a later duplicate id.
  const BadCase cases[] = {
      {"stage names in byte order, not file order", "[stages.impl]\n[stages.\"QC\"]\n",
       "manifest_error: invalid custom stage name 'QC' (expected [a-z][a-z0-9_-]*)"},
      {"type names in byte order, not file order", "[types.aA]\n[types.Zz]\n",
       "manifest_error: invalid requirement type 'Zz' (expected [A-Z][A-Z0-9_-]*)"},
      {"stages before types", "[types.bad]\n[stages.doc]\n",
       "manifest_error: custom stage 'doc' collides with a built-in stage"},
      {"types before policy", "[policy]\nrequired_stages = [\"x\"]\n[types.bad]\n",
       "manifest_error: invalid requirement type 'bad' (expected [A-Z][A-Z0-9_-]*)"},
      {"policy before scan", "[scan]\nroots = [\"missing\"]\n[policy]\nrequired_stages = [\"x\"]\n",
       "manifest_error: invalid stage 'x' in policy.required_stages"},
      {"roots before exclude", "[scan]\nexclude = [\"[\"]\nroots = [\"missing\"]\n",
       "manifest_error: scan root 'missing' is unreadable or does not exist"},
      {"roots in order", "[scan]\nroots = [\"missing\", \"/abs\"]\n",
       "manifest_error: scan root 'missing' is unreadable or does not exist"},
      {"absolute exclude checked before glob form", "[scan]\nexclude = [\"/[\"]\n",
       "manifest_error: scan exclude '/[' must not be absolute"},
      {"scan before requirements",
       "[[requirements]]\nid = \"A\"\npriority = \"high\"\n[scan]\nexclude = [\"***\"]\n",
       "manifest_error: scan exclude '***' is not a valid glob pattern"},
      {"an earlier requirement's fault before a later duplicate",
       "[[requirements]]\nid = \"A\"\npriority = \"high\"\n[[requirements]]\nid = \"A\"\n",
       "manifest_error: invalid priority 'high' in requirements[A] (expected must, should, or "
       "could)"},
      {"duplicate before its own stages",
       "[[requirements]]\nid = \"A\"\n[[requirements]]\nid = \"A\"\nrequired_stages = [\"x\"]\n",
       "manifest_error: duplicate requirement id 'A'"},
      {"stages before priority",
       "[[requirements]]\nid = \"A\"\npriority = \"high\"\nrequired_stages = [\"doc\", \"x\", "
       "\"y\"]\n",
       "manifest_error: invalid stage 'x' in requirements[A].required_stages"},
      {"priority before type",
       "[[requirements]]\nid = \"A\"\ntype = \"bad\"\npriority = \"high\"\n",
       "manifest_error: invalid priority 'high' in requirements[A] (expected must, should, or "
       "could)"},
      {"requirements before sign-offs",
       "[[signoffs]]\nrequirement = \"Z\"\nstage = \"x\"\nurl = \"\"\n"
       "[[requirements]]\nid = \"A\"\ntype = \"bad\"\n",
       "manifest_error: invalid type 'bad' in requirements[A] (expected [A-Z][A-Z0-9_-]*)"},
      {"sign-off requirement before stage before url",
       "[[requirements]]\nid = \"A\"\n[[signoffs]]\nrequirement = \"Z\"\nstage = \"x\"\nurl = "
       "\"\"\n",
       "manifest_error: signoffs[0] references undeclared requirement 'Z'"},
      {"sign-off stage before url",
       "[[requirements]]\nid = \"A\"\n[[signoffs]]\nrequirement = \"A\"\nstage = \"x\"\nurl = "
       "\"\"\n",
       "manifest_error: signoffs[0] uses invalid stage 'x'"},
      {"shape errors come before every validation rule",
       "[stages.impl]\n[[requirements]]\ntitle = \"no id\"\n",
       "manifest_error: cannot parse zandrel.toml (requirements[0]: missing required key 'id' at "
       "line 2, column 1)"},
  };
  for (const BadCase& c : cases) {
    auto loaded = load_from(c.toml);
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
}

// [unit->ZR-MANIFEST-VALIDATE-001]
TEST_F(ManifestLoadText, ParseFailuresNameTheCauseAndPosition) {
  const BadCase cases[] = {
      {"requirement without id",
       "[[requirements]]\nid = \"A\"\n\n[[requirements]]\ntitle = \"b\"\n",
       "manifest_error: cannot parse zandrel.toml (requirements[1]: missing required key 'id' at "
       "line 4, column 1)"},
      {"sign-off without url",
       "[[requirements]]\nid = \"A\"\n[[signoffs]]\nrequirement = \"A\"\nstage = \"doc\"\n",
       "manifest_error: cannot parse zandrel.toml (signoffs[0]: missing required key 'url' at "
       "line 3, column 1)"},
      {"priority given as an integer", "[[requirements]]\nid = \"A\"\npriority = 1\n",
       "manifest_error: cannot parse zandrel.toml (requirements[0].priority: expected string, "
       "found integer at line 3, column 12)"},
      {"roots given as a string", "[scan]\nroots = \"src\"\n",
       "manifest_error: cannot parse zandrel.toml (scan.roots: expected array, found string at "
       "line 2, column 9)"},
      {"array element of the wrong type", "[scan]\nexclude = [\"a\", 2.5]\n",
       "manifest_error: cannot parse zandrel.toml (scan.exclude[1]: expected string, found float "
       "at line 2, column 17)"},
      {"policy list element of the wrong type", "[policy]\nrequired_stages = [true]\n",
       "manifest_error: cannot parse zandrel.toml (policy.required_stages[0]: expected string, "
       "found boolean at line 2, column 20)"},
      {"scan that is not a table", "scan = [\".\"]\n",
       "manifest_error: cannot parse zandrel.toml (scan: expected table, found array at line 1, "
       "column 8)"},
      {"requirements that is a table", "[requirements]\nid = \"A\"\n",
       "manifest_error: cannot parse zandrel.toml (requirements: expected array, found table at "
       "line 1, column 1)"},
      {"requirement that is not a table", "requirements = [\"A\"]\n",
       "manifest_error: cannot parse zandrel.toml (requirements[0]: expected table, found string "
       "at line 1, column 17)"},
      {"types entry that is not a table", "[types]\nFR = \"Functional\"\n",
       "manifest_error: cannot parse zandrel.toml (types.FR: expected table, found string at "
       "line 2, column 6)"},
      {"stage description that is not a string", "[stages.qc]\ndescription = 1979-05-27\n",
       "manifest_error: cannot parse zandrel.toml (stages.qc.description: expected string, found "
       "date at line 2, column 15)"},
      {"key given twice", "[[requirements]]\nid = \"A\"\nid = \"B\"\n",
       "manifest_error: cannot parse zandrel.toml (Error while parsing key-value pair: cannot "
       "redefine existing string 'id' at line 3, column 6)"},
      {"table given twice", "[scan]\n[scan]\n",
       "manifest_error: cannot parse zandrel.toml (Error while parsing table header: cannot "
       "redefine existing table 'scan' at line 2, column 1)"},
      {"syntax error", "[[requirements]\nid = \"A\"\n",
       "manifest_error: cannot parse zandrel.toml (Error while parsing table header: "
       "expected ']', saw '\\n' at line 1, column 16)"},
      {"binary garbage", std::string_view("\x01\x02\x00\x7f", 4),
       "manifest_error: cannot parse zandrel.toml (Error while parsing root table: "
       "expected keys, tables, whitespace or comments, saw '\\u0001' at line 1, column 1)"},
  };
  for (const BadCase& c : cases) {
    auto loaded = load_from(c.toml);
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
}

// The custom stages are declared as qc, audit, b2 and come back as audit, b2, qc. The built-in
// ones keep a fixed order that is not alphabetical, with "int" after "unit", and they stay ahead
// of the custom ones even though "audit" would sort before "doc".
TEST_F(ManifestLoadText, AllStagesListsBuiltinsThenCustomInByteOrder) {
  auto loaded = load_from("[stages.qc]\n[stages.audit]\n[stages.b2]\n");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(all_stages(loaded.value()),
            (std::vector<std::string>{"doc", "impl", "unit", "int", "audit", "b2", "qc"}));
  // A default-constructed manifest has no custom stages, so just the built-in four remain. "int"
  // is among them although it is not in the default list of required stages.
  EXPECT_EQ(all_stages(Manifest{}), (std::vector<std::string>{"doc", "impl", "unit", "int"}));
}

TEST_F(ManifestLoadText, UnresolvableRepoRootIsReportedAfterEarlierRules) {
  // The path is named but never created, so resolving it fails.
  const std::filesystem::path gone = repo_.base() / "gone";
  // Empty text is a valid manifest, as the first row of BuildsRecordsAndAppliesDefaults shows with
  // an existing root, so the root is the one thing that can fail here.
  auto loaded = load_text("", gone);
  ASSERT_FALSE(loaded.ok());
  // The text in the inner parentheses is the system's description of the failure; 2 is the value
  // of ENOENT, the error for a path that does not exist.
  EXPECT_EQ(loaded.error().message,
            "manifest_error: cannot resolve repo root (No such file or directory (os error 2))");
  // A policy fault comes first: the root is resolved with the scan roots.
  loaded = load_text("[policy]\nrequired_stages = [\"x\"]\n", gone);
  ASSERT_FALSE(loaded.ok());
  // The same missing root is passed again, but the policy rule runs before anything touches the
  // file system, so its message wins.
  EXPECT_EQ(loaded.error().message, "manifest_error: invalid stage 'x' in policy.required_stages");
}

// A pattern is matched against file paths, so one that names a directory
// ("vendor", "vendor/") excludes no file: it loads, with a warning that says
// what to write instead.
TEST_F(ManifestLoadText, ExcludePatternsNamingADirectoryAreWarnedAbout) {
  // The rows need both kinds of entry: "vendor" and "vendor/lib" have to exist as directories to
  // be warned about, while "notes" has to be a regular file, which a bare name does match.
  repo_.dir("vendor/lib");
  repo_.file("notes", "");
  const auto warning = [](std::string_view pattern, std::string_view suggestion) {
    return "scan exclude '" + std::string(pattern) +
           "' excludes no file, since patterns match file paths, not directories; use '" +
           std::string(suggestion) + "' to exclude everything below the directory";
  };
  struct Case {
    std::string_view exclude;  // the TOML array's items
    // In the order of the patterns that caused them; an empty list means that the pattern loads
    // silently.
    std::vector<std::string> warnings;
  };
  // In these raw strings the inner quotes belong to the TOML, so R"("vendor")" is an array item
  // with its quotes. A plain name is warned about if it is a directory in the repository, a name
  // ending in "/" even if nothing is there. "vend?r" gets no warning although it fits the
  // directory's name, since a pattern with a wildcard may still match files. In the three-item row
  // the middle pattern is silent, and the two warnings around it keep their order.
  const Case cases[] = {
      {R"("vendor")", {warning("vendor", "vendor/**")}},
      {R"("vendor/")", {warning("vendor/", "vendor/**")}},
      {R"("vendor/lib")", {warning("vendor/lib", "vendor/lib/**")}},
      // A trailing "/" matches no file whether or not the directory exists.
      {R"("missing/")", {warning("missing/", "missing/**")}},
      {R"("build*/")", {warning("build*/", "build*/**")}},
      {R"("vendor", "src/*.rs", "vendor/")",
       {warning("vendor", "vendor/**"), warning("vendor/", "vendor/**")}},
      // Patterns that match files, or name no directory: no warning.
      {R"("vendor/**")", {}},
      {R"("vendor/*")", {}},
      {R"("notes")", {}},
      {R"("missing")", {}},
      {R"("vend?r")", {}},
      {R"("")", {}},
      // Their suggested form would exclude nothing either: no advice given.
      {R"("./vendor/")", {}},
      {R"("vendor//")", {}},
      {R"("../vendor")", {}},
  };
  for (const Case& c : cases) {
    // One requirement, so that the only warnings are the patterns'.
    const auto loaded = load_from("[scan]\nexclude = [" + std::string(c.exclude) +
                                  "]\n[[requirements]]\nid = \"REQ-A-001\"\n");
    ASSERT_TRUE(loaded.ok()) << c.exclude << ": " << loaded.error().message;
    // Comparing the whole vector fixes the number and order of the warnings as well as their text,
    // so an extra warning from another rule would fail the row.
    EXPECT_EQ(loaded.value().warnings, c.warnings) << c.exclude;
  }
}

TEST(PriorityTest, TextFormsAndOrder) {
  // parse_priority returns an optional, and an empty one never equals a value, so a word that is
  // not recognised fails these checks without a separate test for presence.
  EXPECT_EQ(parse_priority("must"), Priority::Must);
  EXPECT_EQ(parse_priority("should"), Priority::Should);
  EXPECT_EQ(parse_priority("could"), Priority::Could);
  // Matching is exact: no case folding and no trimming. The empty string is refused as well;
  // "must" is the default for a missing key, not for an empty one.
  for (std::string_view bad : {"Must", "high", "", " must", "must "}) {
    EXPECT_EQ(parse_priority(bad), std::nullopt) << bad;
  }
  // Round trip: label() and parse_priority() must agree on the words, so a renamed priority has to
  // change in both.
  for (Priority p : {Priority::Must, Priority::Should, Priority::Could}) {
    EXPECT_EQ(parse_priority(label(p)), p);
  }
  // The comparison ranks Must highest and Could lowest. Reordering the enumerators for looks could
  // turn this around without any compile error.
  EXPECT_GT(Priority::Must, Priority::Should);
  EXPECT_GT(Priority::Should, Priority::Could);
}

// Both checks run on every name. The two grammars differ in the case of their letters, and both
// demand a letter first, so no name can satisfy both: "qC" fails as a stage at the C and as a type
// at the q. Digits, "_" and "-" are allowed after the first character, which is why "a-b_9" passes
// and "9a", "_a" and "-A" do not. Letters mean ASCII letters: the bytes of "é" and "É" lie outside
// both ranges.
TEST(NameGrammarTest, CustomStageAndTypeNames) {
  struct Case {
    std::string_view name;
    bool stage;
    bool type;
  };
  const Case cases[] = {
      {"qc", true, false},    {"a-b_9", true, false}, {"q", true, false},   {"QC", false, true},
      {"A-B_9", false, true}, {"Q", false, true},     {"", false, false},   {"9a", false, false},
      {"_a", false, false},   {"-A", false, false},   {"qC", false, false}, {"Qc", false, false},
      {"q c", false, false},  {"q.c", false, false},  {"qé", false, false}, {"É", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_custom_stage_name(c.name), c.stage) << c.name;
    EXPECT_EQ(is_valid_type_name(c.name), c.type) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
