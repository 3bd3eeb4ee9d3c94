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

namespace zandrel {
namespace {

using testing_support::TempRepo;

Manifest load_strictly(std::string_view text, const TempRepo& repo) {
  auto loaded = load_text(text, repo.base(), LoadOptions{.strict = true});
  EXPECT_TRUE(loaded.ok()) << loaded.error().message;
  return loaded.ok() ? std::move(loaded).value() : Manifest{};
}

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
    ASSERT_TRUE(glob.has_value()) << pattern;
    globs.push_back(*std::move(glob));
  }
  for (const Case& c : cases) {
    bool excluded = false;
    for (const Glob& glob : globs) excluded = excluded || glob.matches(c.path);
    EXPECT_EQ(excluded, c.excluded) << c.path;
  }
}

}  // namespace
}  // namespace zandrel
