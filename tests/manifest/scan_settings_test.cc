// The [scan] keys that fit the scan to a repository: extensions (further
// file names and extensions with their comment rule), id_prefixes,
// git_tracked_only and the reading settings invalid_utf8, tag_errors and
// markdown_code, their defaults, and the errors they can raise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// Each test builds a small manifest text, loads it with load_text and compares either the
// resulting Manifest fields or the complete error message. load_from supplies the shared frame, a
// [scan] header before the keys under test and one valid requirement after them, so a test states
// only the keys it is about. Accepted settings and rejected ones sit in separate tables of cases,
// each run by a loop. The mapping from rule names to CommentRule is also checked directly, without
// a manifest.
class ScanSettings : public ::testing::Test {
 protected:
  Result<Manifest, ManifestError> load_from(std::string_view scan_section) {
    // The string_view is converted first because operator+ does not join it to a std::string in
    // C++20.
    return load_text(
        "[scan]\n" + std::string(scan_section) + "\n[[requirements]]\nid = \"REQ-A-001\"\n",
        repo_.base());
  }
  // GoogleTest constructs a new fixture for every test, so each test gets its own directory, and
  // it stays in place until the test body has ended.
  TempRepo repo_;
};

TEST_F(ScanSettings, DefaultsAreTheBuiltInScan) {
  // Calls load_text directly because load_from would add a [scan] header; here the table is absent
  // altogether. The empty row in ReadingSettingsTakeTheirNamedValues covers a table that is
  // present but has no keys.
  auto loaded = load_text("[[requirements]]\nid = \"REQ-A-001\"\n", repo_.base());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().extensions, std::vector<ExtensionRule>{});
  EXPECT_EQ(loaded.value().id_prefixes, std::vector<std::string>{"REQ-"});
  EXPECT_FALSE(loaded.value().git_tracked_only);
}

TEST_F(ScanSettings, ExtensionsMapNamesToCommentRulesInKeyOrder) {
  // The keys are written out of order on purpose. "Dockerfile.dev" needs its quotes: as a bare key
  // its dot would make it a nested table Dockerfile with a key dev.
  auto loaded = load_from(
      "extensions = { txt = \"markdown\", java = \"c\", Makefile = \"hash\", tlaplus = \"tla\", "
      "pyi = \"python\", \"Dockerfile.dev\" = \"hash\" }");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  // Vector equality is sensitive to order, so this pins the sorting as well as the mapping: txt is
  // written first and comes out last, and the capitals D and M sort before the lower-case letters.
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(loaded.value().extensions,
            (std::vector<ExtensionRule>{{"Dockerfile.dev", CommentRule::Hash},
                                        {"Makefile", CommentRule::Hash},
                                        {"java", CommentRule::C},
                                        {"pyi", CommentRule::Python},
                                        {"tlaplus", CommentRule::Tla},
                                        {"txt", CommentRule::Markdown}}));
  EXPECT_EQ(loaded.value().warnings, std::vector<std::string>{});
}

TEST_F(ScanSettings, PrefixesAndTrackedOnlyAreKeptAsWritten) {
  auto loaded = load_from("id_prefixes = [\"SWR-\", \"REQ-\", \"sys.\"]\ngit_tracked_only = true");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  // Sorting would move REQ- ahead of SWR-, so this fails if the written order is lost. "sys." also
  // shows that lower case and a closing dot are allowed in a prefix.
  EXPECT_EQ(loaded.value().id_prefixes, (std::vector<std::string>{"SWR-", "REQ-", "sys."}));
  EXPECT_TRUE(loaded.value().git_tracked_only);
}

TEST_F(ScanSettings, ReadingSettingsTakeTheirNamedValues) {
  // One row gives the expected value of all three settings, so a key that disturbed one of the
  // other two would be noticed.
  struct Case {
    std::string_view scan_section;
    InvalidUtf8 invalid_utf8;
    TagErrors tag_errors;
    MarkdownCode markdown_code;
  };
  // Writing a default out, as in the "error", "all" and "read" rows, must give the same result as
  // leaving the key out in the first row. The last row sets all three keys together.
  const Case cases[] = {
      {"", InvalidUtf8::Error, TagErrors::All, MarkdownCode::Read},
      {"invalid_utf8 = \"replace\"", InvalidUtf8::Replace, TagErrors::All, MarkdownCode::Read},
      {"invalid_utf8 = \"error\"", InvalidUtf8::Error, TagErrors::All, MarkdownCode::Read},
      {"tag_errors = \"prefixed\"", InvalidUtf8::Error, TagErrors::Prefixed, MarkdownCode::Read},
      {"tag_errors = \"all\"", InvalidUtf8::Error, TagErrors::All, MarkdownCode::Read},
      {"markdown_code = \"skip\"", InvalidUtf8::Error, TagErrors::All, MarkdownCode::Skip},
      {"markdown_code = \"read\"", InvalidUtf8::Error, TagErrors::All, MarkdownCode::Read},
      {"invalid_utf8 = \"replace\"\ntag_errors = \"prefixed\"\nmarkdown_code = \"skip\"",
       InvalidUtf8::Replace, TagErrors::Prefixed, MarkdownCode::Skip},
  };
  for (const Case& c : cases) {
    auto loaded = load_from(c.scan_section);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(loaded.value().invalid_utf8, c.invalid_utf8) << c.scan_section;
    EXPECT_EQ(loaded.value().tag_errors, c.tag_errors) << c.scan_section;
    EXPECT_EQ(loaded.value().markdown_code, c.markdown_code) << c.scan_section;
    // Known keys: no warning about them.
    EXPECT_EQ(loaded.value().warnings, std::vector<std::string>{}) << c.scan_section;
  }
}

TEST(CommentRuleTest, NamesAndValues) {
  EXPECT_EQ(parse_comment_rule("c"), CommentRule::C);
  EXPECT_EQ(parse_comment_rule("hash"), CommentRule::Hash);
  EXPECT_EQ(parse_comment_rule("python"), CommentRule::Python);
  EXPECT_EQ(parse_comment_rule("markdown"), CommentRule::Markdown);
  EXPECT_EQ(parse_comment_rule("tla"), CommentRule::Tla);
  // Names must match exactly: "C" fails on case, "hash " on its trailing blank, and the empty
  // string is no rule either.
  for (std::string_view other : {"C", "cpp", "rust", "", "hash "}) {
    EXPECT_EQ(parse_comment_rule(other), std::nullopt) << other;
  }
}

// The views point at string literals, which live for the whole program. The name only labels a
// failure; scan_section is the input and message the full expected text.
struct BadCase {
  std::string_view name;
  std::string_view scan_section;
  std::string_view message;
};

TEST_F(ScanSettings, RejectsFaultsWithTheirWholeMessage) {
  // Two kinds of failure appear here. A value of the wrong TOML type is reported as a parse error
  // with a position, while a value of the right type but with unacceptable content is reported by
  // setting and value, without one. Columns count from 1 and point at the value, not the key: in
  // "extensions = { java = 1 }" the 1 is the 23rd character.
  const BadCase cases[] = {
      {"unknown rule", "extensions = { java = \"cpp\" }",
       "manifest_error: scan extension 'java' names unknown comment rule 'cpp' (expected c, hash, "
       "python, markdown or tla)"},
      {"rule names are case-sensitive", "extensions = { java = \"C\" }",
       "manifest_error: scan extension 'java' names unknown comment rule 'C' (expected c, hash, "
       "python, markdown or tla)"},
      {"empty key", "extensions = { \"\" = \"c\" }",
       "manifest_error: scan extension '' is not a file extension or file name (expected no '/' "
       "and not empty)"},
      {"a path, not a name", "extensions = { \"src/Makefile\" = \"hash\" }",
       "manifest_error: scan extension 'src/Makefile' is not a file extension or file name "
       "(expected no '/' and not empty)"},
      {"rule that is not a string", "extensions = { java = 1 }",
       "manifest_error: cannot parse zandrel.toml (scan.extensions.java: expected string, found "
       "integer at line 2, column 23)"},
      {"extensions that is not a table", "extensions = [\"java\"]",
       "manifest_error: cannot parse zandrel.toml (scan.extensions: expected table, found array at "
       "line 2, column 14)"},
      {"no prefix at all", "id_prefixes = []",
       "manifest_error: scan id_prefixes is empty (expected at least one prefix)"},
      {"prefix with a blank", "id_prefixes = [\"REQ-\", \"SW R-\"]",
       "manifest_error: invalid scan id prefix 'SW R-' (expected [A-Za-z][A-Za-z0-9_.-]*)"},
      {"prefix starting with a digit", "id_prefixes = [\"1-\"]",
       "manifest_error: invalid scan id prefix '1-' (expected [A-Za-z][A-Za-z0-9_.-]*)"},
      {"empty prefix", "id_prefixes = [\"\"]",
       "manifest_error: invalid scan id prefix '' (expected [A-Za-z][A-Za-z0-9_.-]*)"},
      {"prefix holding a tag's arrow", "id_prefixes = [\"A->\"]",
       "manifest_error: invalid scan id prefix 'A->' (expected [A-Za-z][A-Za-z0-9_.-]*)"},
      {"prefix holding a bracket", "id_prefixes = [\"A]\"]",
       "manifest_error: invalid scan id prefix 'A]' (expected [A-Za-z][A-Za-z0-9_.-]*)"},
      {"prefixes that are not a list", "id_prefixes = \"SWR-\"",
       "manifest_error: cannot parse zandrel.toml (scan.id_prefixes: expected array, found string "
       "at line 2, column 15)"},
      {"tracked-only that is not a boolean", "git_tracked_only = \"yes\"",
       "manifest_error: cannot parse zandrel.toml (scan.git_tracked_only: expected boolean, found "
       "string at line 2, column 20)"},
      {"unknown invalid_utf8", "invalid_utf8 = \"latin1\"",
       "manifest_error: scan invalid_utf8 names unknown setting 'latin1' (expected error or "
       "replace)"},
      {"settings are case-sensitive", "invalid_utf8 = \"Replace\"",
       "manifest_error: scan invalid_utf8 names unknown setting 'Replace' (expected error or "
       "replace)"},
      {"invalid_utf8 that is not a string", "invalid_utf8 = true",
       "manifest_error: cannot parse zandrel.toml (scan.invalid_utf8: expected string, found "
       "boolean at line 2, column 16)"},
      {"unknown tag_errors", "tag_errors = \"none\"",
       "manifest_error: scan tag_errors names unknown setting 'none' (expected all or prefixed)"},
      {"empty tag_errors", "tag_errors = \"\"",
       "manifest_error: scan tag_errors names unknown setting '' (expected all or prefixed)"},
      {"tag_errors that is not a string", "tag_errors = [\"all\"]",
       "manifest_error: cannot parse zandrel.toml (scan.tag_errors: expected string, found array "
       "at line 2, column 14)"},
      {"unknown markdown_code", "markdown_code = \" skip\"",
       "manifest_error: scan markdown_code names unknown setting ' skip' (expected read or skip)"},
      {"markdown_code that is not a string", "markdown_code = 0",
       "manifest_error: cannot parse zandrel.toml (scan.markdown_code: expected string, found "
       "integer at line 2, column 17)"},
  };
  for (const BadCase& c : cases) {
    auto loaded = load_from(c.scan_section);
    // Stops the test before error() is called on a load that succeeded.
    ASSERT_FALSE(loaded.ok()) << c.name;
    // Compares the whole message, so any change of wording, including the list of expected values,
    // has to be made here too.
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace zandrel
