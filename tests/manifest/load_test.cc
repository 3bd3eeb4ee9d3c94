// `load` against real directories: reading the file, resolving the
// repository root, and keeping scan roots inside the repository.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRepo;

// The smallest requirement these tests load: an id and nothing else.
constexpr std::string_view ONE_REQUIREMENT = "[[requirements]]\nid = \"REQ-A-001\"\n";

// Takes the TOML array as written, brackets and quotes included, so a caller can pass several
// roots at once. The result declares no requirements, which is still a valid manifest.
std::string with_roots(std::string_view roots) {
  return "[scan]\nroots = " + std::string(roots) + "\n";
}

// Each kind of read failure keeps the same prefix and names the file without its directory, so the
// messages do not depend on where the temporary directory lies. A missing root reads the same as a
// missing file.
TEST(ManifestLoad, ReadFailuresNameZandrelTomlAndTheSystemReason) {
  TempRepo t;
  const fs::path empty_repo = t.dir("empty");
  const fs::path bad_utf8 = t.dir("bad-utf8");
  // Not UTF-8 and not TOML either: the read step must answer first.
  t.file("bad-utf8/zandrel.toml", "[[requirements]\nid = \"\xFF\"\n");
  const fs::path dir_manifest = t.dir("dir-manifest");
  // The directory itself bears the manifest's name, so the path exists and the failure comes from
  // reading it.
  t.dir("dir-manifest/zandrel.toml");

  struct Case {
    std::string_view name;
    fs::path root;
    std::string_view message;
  };
  const Case cases[] = {
      {"no manifest", empty_repo,
       "manifest_error: cannot read zandrel.toml (No such file or directory (os error 2))"},
      {"repository root missing", t.base() / "nowhere",
       "manifest_error: cannot read zandrel.toml (No such file or directory (os error 2))"},
      {"invalid UTF-8", bad_utf8,
       "manifest_error: cannot read zandrel.toml (stream did not contain valid UTF-8)"},
      {"manifest is a directory", dir_manifest,
       "manifest_error: cannot read zandrel.toml (Is a directory (os error 21))"},
  };
  for (const Case& c : cases) {
    auto loaded = load(c.root);
    // The error is read on the next line, so a load that succeeds has to end the test here.
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
}

// load looks in the given directory alone. Manifests lie one level above and one level below repo,
// and neither is picked up; searching upwards is the work of find_manifest_directory.
TEST(ManifestLoad, ReadsOnlyTheFileDirectlyInTheRoot) {
  TempRepo t;
  t.file("zandrel.toml", ONE_REQUIREMENT);             // in the parent
  t.file("repo/child/zandrel.toml", ONE_REQUIREMENT);  // in a child
  auto loaded = load(t.dir("repo"));
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message,
            "manifest_error: cannot read zandrel.toml (No such file or directory (os error 2))");

  // The same tree loads once the root is the directory that holds the file, which shows that the
  // failure above came from the place and not from the content.
  loaded = load(t.base());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_EQ(loaded.value().requirements.size(), 1u);
  EXPECT_EQ(loaded.value().requirements[0].id, "REQ-A-001");
  // Without a [scan] table the roots default to the repository itself.
  EXPECT_EQ(loaded.value().roots, std::vector<fs::path>{"."});
}

// The layout shared by the scan-root cases:
//   base/repo/            the repository (zandrel.toml written per case)
//   base/repo/src/        a directory, base/repo/a.md a file
//   base/repo/in-link     -> base/repo/src
//   base/repo/out-link    -> base/outside
//   base/repo/dangling    -> base/repo/gone
//   base/repo2/           a sibling whose name begins with the repository's
//   base/outside/
class ScanRootTest : public ::testing::Test {
 protected:
  // The name repo2 begins with repo, so a check that compared paths as plain strings would take
  // the sibling for a part of the repository. The target of dangling is never created, and the
  // links use absolute targets.
  void SetUp() override {
    repo_ = t_.dir("repo");
    t_.dir("repo/src");
    t_.file("repo/a.md", "# a\n");
    t_.dir("repo2");
    t_.dir("outside");
    fs::create_directory_symlink(repo_ / "src", repo_ / "in-link");
    fs::create_directory_symlink(t_.base() / "outside", repo_ / "out-link");
    fs::create_symlink(repo_ / "gone", repo_ / "dangling");
  }

  // Overwrites the manifest on each call, so one fixture serves many cases. The file goes to
  // base/repo whatever root is, which lets a test reach that same directory by another path.
  Result<Manifest, ManifestError> load_with_roots(const fs::path& root, std::string_view roots) {
    t_.file("repo/zandrel.toml", with_roots(roots));
    return load(root);
  }

  TempRepo t_;
  fs::path repo_;
};

// What counts is where a root ends up, not how it is spelled: "src/../../repo/src" leaves the
// repository and comes back, and is accepted. A link that stays inside, a single file and a
// repeated root are accepted as well.
TEST_F(ScanRootTest, RootsInsideTheRepositoryLoad) {
  const std::string_view accepted[] = {
      "[\".\"]",
      "[\"./\"]",
      "[\"src\"]",
      "[\"src/..\"]",
      "[\"in-link\"]",
      "[\"a.md\"]",
      "[\"../repo\"]",
      "[\"src/../../repo/src\"]",
      "[\"src\", \"src\"]",
  };
  for (std::string_view roots : accepted) {
    auto loaded = load_with_roots(repo_, roots);
    EXPECT_TRUE(loaded.ok()) << roots << ": " << loaded.error().message;
  }
}

// Three refusals with different messages. A root that exists but resolves outside, through ".." or
// through a link, escapes; one that cannot be resolved is unreadable or does not exist; an
// absolute one is refused for its form. The message quotes the root as the manifest spells it, and
// in the two-root case it names the second, so a good first root does not end the check.
TEST_F(ScanRootTest, RootsOutsideOrMissingAreRejected) {
  struct Case {
    std::string roots;
    std::string message;
  };
  // Points to a directory inside the repository, so the refusal can only come from the path being
  // absolute.
  const std::string absolute_src = (repo_ / "src").string();
  const Case cases[] = {
      {"[\"..\"]", "manifest_error: scan root '..' escapes the repository root"},
      {"[\"../repo2\"]", "manifest_error: scan root '../repo2' escapes the repository root"},
      {"[\"src/../..\"]", "manifest_error: scan root 'src/../..' escapes the repository root"},
      {"[\"out-link\"]", "manifest_error: scan root 'out-link' escapes the repository root"},
      {"[\"src\", \"missing\"]",
       "manifest_error: scan root 'missing' is unreadable or does not exist"},
      {"[\"dangling\"]", "manifest_error: scan root 'dangling' is unreadable or does not exist"},
      {"[\"a.md/x\"]", "manifest_error: scan root 'a.md/x' is unreadable or does not exist"},
      {"[\"" + absolute_src + "\"]",
       "manifest_error: scan root '" + absolute_src + "' must not be absolute"},
  };
  for (const Case& c : cases) {
    auto loaded = load_with_roots(repo_, c.roots);
    ASSERT_FALSE(loaded.ok()) << c.roots;
    EXPECT_EQ(loaded.error().message, c.message) << c.roots;
  }
}

// Roots are resolved through links, so the repository path must be resolved too. Comparing
// base/repo/src with an unresolved base/repo-link would report an escape for a directory that lies
// inside.
TEST_F(ScanRootTest, RepositoryRootIsResolvedBeforeComparing) {
  // Through a symbolic link to the repository, and with "." and ".."
  // components in the root path itself.
  fs::create_directory_symlink(repo_, t_.base() / "repo-link");
  // Joining paths does not normalize them, so the ".." and "." components really reach load.
  const fs::path roundabout = repo_ / "src" / ".." / ".";
  for (const fs::path& root : {t_.base() / "repo-link", roundabout}) {
    auto loaded = load_with_roots(root, "[\".\", \"src\", \"in-link\"]");
    EXPECT_TRUE(loaded.ok()) << root << ": " << loaded.error().message;
    // The other direction: a resolved root must still refuse its parent, or accepting everything
    // would pass the first half.
    loaded = load_with_roots(root, "[\"..\"]");
    ASSERT_FALSE(loaded.ok()) << root;
    EXPECT_EQ(loaded.error().message, "manifest_error: scan root '..' escapes the repository root");
  }
}

// The parent directory exists here, so the refusal comes from containment and not from a missing
// path.
TEST(ManifestLoad, ManifestInASubdirectoryCannotScanItsParent) {
  TempRepo t;
  t.file("outer/inner/zandrel.toml", with_roots("[\"..\"]"));
  auto loaded = load(t.base() / "outer" / "inner");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message, "manifest_error: scan root '..' escapes the repository root");
}

TEST(ManifestLoad, RepositoryAtTheFileSystemRootContainsEverything) {
  // Only the containment rule is exercised here: "/" holds no zandrel.toml,
  // so go through load_text.
  auto loaded = load_text(with_roots("[\"tmp\", \"..\"]"), "/");
  EXPECT_TRUE(loaded.ok()) << loaded.error().message;
}

// Ties the loader to the example kept in the source tree, so editing that manifest may require new
// numbers here. The indexes follow its file order, and each size is asserted before an element is
// read.
TEST(ManifestLoad, DemoRepositoryManifestLoads) {
  auto loaded = load(fs::path(ZANDREL_SOURCE_DIR) / "examples" / "demo");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const Manifest& m = loaded.value();
  EXPECT_EQ(m.exclude, std::vector<std::string>{"docs/drafts/*"});
  ASSERT_EQ(m.types.size(), 2u);
  EXPECT_EQ(m.types[0].name, "FR");
  ASSERT_EQ(m.custom_stages.size(), 1u);
  EXPECT_EQ(m.custom_stages[0].name, "qc");
  ASSERT_EQ(m.requirements.size(), 4u);
  // The custom stage "qc" may be required just like the built-in ones, and the sign-off below
  // refers to the same stage.
  EXPECT_EQ(m.requirements[2].required_stages, (std::vector<std::string>{"doc", "impl", "qc"}));
  EXPECT_EQ(m.requirements[2].priority, Priority::Should);
  ASSERT_EQ(m.signoffs.size(), 1u);
  EXPECT_EQ(m.signoffs[0].stage, "qc");
}

}  // namespace
}  // namespace zandrel
