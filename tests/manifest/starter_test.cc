// The starter manifest: it loads cleanly as written, with and without the
// ids of existing tags, and its exclusions hit build output and dependencies
// but not source files that merely share a name.
#include "manifest/starter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/glob.h"
#include "manifest/temp_repo.h"
#include "zandrel/lint.h"
#include "zandrel/manifest.h"
#include "zandrel/vocabulary.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// The tests generate a starter manifest, load it back in strict mode and check what a user would
// get from it: sections, ids, lint findings and scan settings. load_strictly is the common path
// and records a failure itself, so callers go straight to the Manifest. The extension suggestions
// are followed all the way from a file name to a rule, then into a commented line of the text, and
// finally, once that line is uncommented, into loaded settings. The exclusion patterns are
// compiled and matched against sample paths without loading a manifest.
Manifest load_strictly(std::string_view text, const TempRepo& repo) {
  auto loaded = load_text(text, repo.base(), LoadOptions{.strict = true});
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a Manifest.
  EXPECT_TRUE(loaded.ok()) << loaded.error().message;
  // After a failed load the caller gets an empty Manifest, so its later checks fail normally
  // instead of calling value() on an error.
  return loaded.ok() ? std::move(loaded).value() : Manifest{};
}

// Keeps manifest order and any duplicates, so comparing the result with a list checks order and
// count as well.
std::vector<std::string> ids_of(const Manifest& manifest) {
  std::vector<std::string> ids;
  for (const Requirement& req : manifest.requirements) ids.push_back(req.id);
  return ids;
}

TEST(StarterManifestTest, PlainStarterLoadsWithEverySectionAndNoWarning) {
  TempRepo repo;
  const Manifest manifest = load_strictly(starter_manifest(), repo);
  EXPECT_EQ(manifest.warnings, std::vector<std::string>{});
  EXPECT_EQ(manifest.roots, std::vector<std::filesystem::path>{"."});
  // Copied into a vector of strings to match the type of manifest.exclude; the comparison then
  // covers the order of the patterns too.
  EXPECT_EQ(manifest.exclude,
            std::vector<std::string>(STARTER_EXCLUDES.begin(), STARTER_EXCLUDES.end()));
  ASSERT_EQ(manifest.custom_stages.size(), 1u);
  EXPECT_EQ(manifest.custom_stages[0].name, STARTER_STAGE);
  ASSERT_EQ(manifest.types.size(), 1u);
  EXPECT_EQ(manifest.types[0].name, "FR");
  ASSERT_EQ(manifest.requirements.size(), 1u);
  const Requirement& example = manifest.requirements[0];
  EXPECT_EQ(example.id, STARTER_EXAMPLE_ID);
  EXPECT_EQ(example.req_type, "FR");
  EXPECT_EQ(example.required_stages, (std::vector<std::string>{"doc", "impl", "unit"}));
  EXPECT_TRUE(manifest.signoffs.empty());
  // The example is a title lint accepts, so a new manifest starts clean.
  EXPECT_EQ(lint::run(manifest).findings, std::vector<Finding>{});
}

TEST(StarterManifestTest, TaggedIdsReplaceTheExampleAndKeepTheirOrder) {
  TempRepo repo;
  const std::vector<std::string> ids = {"REQ-A-001", "REQ-B-002", "REQ-B-010"};
  const Manifest manifest = load_strictly(starter_manifest(ids), repo);
  EXPECT_EQ(manifest.warnings, std::vector<std::string>{});
  // Equality with the whole list also proves that the example requirement is not loaded next to
  // the tagged ones.
  EXPECT_EQ(ids_of(manifest), ids);
  for (const Requirement& req : manifest.requirements) {
    EXPECT_EQ(req.title, starter_title(req.id));
  }
  // The example stays in the text, commented out.
  EXPECT_NE(starter_manifest(ids).find("# id = \"REQ-EXAMPLE-001\"\n"), std::string::npos);
}

TEST(StarterManifestTest, EachPlaceholderTitleIsOneLintFindingUntilWritten) {
  TempRepo repo;
  const std::vector<std::string> ids = {"REQ-A-001", "REQ-B-002"};
  const Manifest manifest = load_strictly(starter_manifest(ids), repo);
  const std::vector<Finding> findings = lint::run(manifest).findings;
  // The exact count shows that a placeholder title triggers no second criterion, and it guards the
  // indexing below.
  ASSERT_EQ(findings.size(), 2u);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(findings[i].requirement_id, ids[i]);
    EXPECT_EQ(findings[i].criterion, "tbd-todo");
    EXPECT_EQ(findings[i].message, "title contains placeholder marker 'TODO'");
  }
}

TEST(StarterManifestTest, ExclusionsHitOutputAndDependenciesOnly) {
  struct Case {
    const char* path;
    bool excluded;
  };
  // Some names count at any depth, others only at the root: web/app/node_modules/x/y.ts is
  // excluded, but src/build/a.cc is kept although build/gen/version.cc is not. build-release/a.cc
  // is hit while builder/a.rs is kept, so a shared beginning is not enough.
  const Case cases[] = {
      {".git/hooks/pre-commit.sh", true},
      {"web/.git/config.yml", true},
      {"node_modules/left-pad/index.js", true},
      {"web/app/node_modules/x/y.ts", true},
      {"tools/__pycache__/gen.py", true},
      {".venv/lib/site.py", true},
      {"build/gen/version.cc", true},
      {"build-release/a.cc", true},
      {"cmake-build-debug/a.cc", true},
      {"out/a.js", true},
      {"dist/bundle.js", true},
      {"target/debug/build.rs", true},
      {"vendor/lib/a.c", true},
      {"third_party/zlib/zlib.h", true},
      {"external/x.cmake", true},
      {"src/build.cc", false},
      {"src/build/a.cc", false},
      {"src/vendor_api.c", false},
      {"docs/out.md", false},
      {"builder/a.rs", false},
      {"README.md", false},
  };
  std::vector<Glob> globs;
  for (const std::string_view pattern : STARTER_EXCLUDES) {
    std::optional<Glob> glob = Glob::compile(pattern);
    // A pattern that does not compile ends the test here, since dereferencing the empty optional
    // below would be undefined.
    ASSERT_TRUE(glob.has_value()) << pattern;
    globs.push_back(*std::move(glob));
  }
  for (const Case& c : cases) {
    bool excluded = false;
    // One matching pattern is enough to exclude a path, and the remaining patterns are then not
    // tried.
    for (const Glob& glob : globs) excluded = excluded || glob.matches(c.path);
    EXPECT_EQ(excluded, c.excluded) << c.path;
  }
}

// The commented `extensions` line, uncommented.
std::string with_extensions_line_active(std::string text) {
  const size_t at = text.find("# extensions = {");
  EXPECT_NE(at, std::string::npos) << text;
  // Removes just the "# " in front of the key. The check for npos is needed because erase would
  // throw on it, and the EXPECT above does not stop the function.
  if (at != std::string::npos) text.erase(at, 2);
  return text;
}

TEST(StarterManifestTest, EverySuggestedRuleIsForAFileTheBuiltInTableLeavesUnread) {
  std::vector<TypeCount> every;
  for (const SuggestedRule& rule : suggested_rules()) {
    // Each key is tried both as a complete file name and, on the next line, as the extension of a
    // file called x, because a suggestion may stand for either.
    EXPECT_FALSE(lang_for(rule.key).has_value()) << rule.key;
    EXPECT_FALSE(lang_for("x." + std::string(rule.key)).has_value()) << rule.key;
    EXPECT_TRUE(parse_comment_rule(rule.rule).has_value()) << rule.key;
    // The count only has to be present for the type to be listed; its value plays no part in this
    // test.
    every.push_back({rule.key, 1});
  }
  // All of them at once: the line loads, without a warning of a key the
  // built-in table already reads.
  TempRepo repo;
  const std::string text = with_extensions_line_active(starter_manifest({.unread_types = every}));
  const Manifest manifest = load_strictly(text, repo);
  EXPECT_EQ(manifest.warnings, std::vector<std::string>{});
  // Equal sizes show that no suggestion was dropped on the way through the text and the loader.
  EXPECT_EQ(manifest.extensions.size(), suggested_rules().size());
}

TEST(StarterManifestTest, SuggestedRuleForAFileName) {
  struct Case {
    const char* name;
    const char* key;  // nullptr: none
  };
  // Extensions are matched without regard to case and give a lower-case key, so MAIN.JAVA yields
  // java, whereas a whole file name keeps its spelling, as Makefile and makefile do. A name that
  // is only an extension, with or without its dot, gets no rule, nor does one ending in a dot.
  const Case cases[] = {
      {"Main.java", "java"},
      {"MAIN.JAVA", "java"},
      {"server.go", "go"},
      {"Makefile", "Makefile"},
      {"makefile", "makefile"},
      {"rules.mk", "mk"},
      {"index.html", "html"},
      {"guide.rst", "rst"},
      {"Dockerfile", "Dockerfile"},
      {"app.dockerfile", "dockerfile"},
      // Read already, or unknown: no rule.
      {"main.rs", nullptr},
      {"CMakeLists.txt", nullptr},
      {"notes.md", nullptr},
      {"logo.png", nullptr},
      {".java", nullptr},
      {"java", nullptr},
      {"a.makefile", nullptr},
      {"x.build", nullptr},
      {"trailing.", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<SuggestedRule> rule = suggested_rule_for(c.name);
    if (c.key == nullptr) {
      // The message dereferences rule only when the expectation fails, which is exactly when it
      // holds a value.
      EXPECT_FALSE(rule.has_value()) << c.name << " got " << rule->key;
    } else {
      ASSERT_TRUE(rule.has_value()) << c.name;
      EXPECT_EQ(rule->key, c.key) << c.name;
    }
  }
}

TEST(StarterManifestTest, UnreadTypesAreListedWithTheirCountsAndACommentedLine) {
  const std::vector<TypeCount> types = {{"java", 12}, {"Makefile", 1}, {"rst", 1}};
  const std::string text = starter_manifest({.unread_types = types});
  // The search string includes the lines before and after the block, so its place in the text is
  // checked along with its wording. The types keep the order in which they were passed.
  EXPECT_NE(text.find("# markdown, tla):\n"
                      "# Files found here that the built-in table does not read, by type:\n"
                      "#   java: 12 file(s)\n"
                      "#   Makefile: 1 file(s)\n"
                      "#   rst: 1 file(s)\n"
                      "# Uncomment this line to read them (check that each rule fits):\n"
                      "# extensions = { java = \"c\", Makefile = \"hash\", rst = \"markdown\" }\n"
                      "# The prefixes a tag's id may start with"),
            std::string::npos)
      << text;
  TempRepo repo;
  // As generated, the line is still a comment and sets nothing. Uncommented, the same text yields
  // the three rules in key order, with Makefile ahead of java.
  EXPECT_EQ(load_strictly(text, repo).extensions, std::vector<ExtensionRule>{});
  EXPECT_EQ(load_strictly(with_extensions_line_active(text), repo).extensions,
            (std::vector<ExtensionRule>{{"Makefile", CommentRule::Hash},
                                        {"java", CommentRule::C},
                                        {"rst", CommentRule::Markdown}}));
}

TEST(StarterManifestTest, IdPrefixesAreSetAndTheExampleTakesTheFirst) {
  TempRepo repo;
  const std::vector<std::string> prefixes = {"SWR-", "SYS."};
  const std::string plain = starter_manifest({.id_prefixes = prefixes});
  const Manifest manifest = load_strictly(plain, repo);
  EXPECT_EQ(manifest.warnings, std::vector<std::string>{});
  EXPECT_EQ(manifest.id_prefixes, prefixes);
  ASSERT_EQ(manifest.requirements.size(), 1u);
  EXPECT_EQ(manifest.requirements[0].id, "SWR-EXAMPLE-001");
  EXPECT_NE(plain.find("id_prefixes = [\"SWR-\", \"SYS.\"]\n"), std::string::npos);
  EXPECT_NE(plain.find("#   // [impl->SWR-EXAMPLE-001]        (C, C++"), std::string::npos);
  // The default prefix must be gone from the comments too, or the sample tags would show an id
  // this manifest does not use.
  EXPECT_EQ(plain.find("REQ-EXAMPLE"), std::string::npos);

  // One id for each prefix, so the second prefix is exercised as well as the one the example
  // takes.
  const std::vector<std::string> ids = {"SWR-1", "SYS.A-2"};
  const Manifest tagged =
      load_strictly(starter_manifest({.tagged_ids = ids, .id_prefixes = prefixes}), repo);
  EXPECT_EQ(tagged.warnings, std::vector<std::string>{});
  EXPECT_EQ(ids_of(tagged), ids);
}

}  // namespace
}  // namespace zandrel
