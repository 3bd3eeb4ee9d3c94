/*
 * Checks the upward search of find_manifest_directory on real directory trees: which directory
 * wins, what counts as a manifest, and what is reported when none is found. The search looks at
 * the names of entries and leaves their content to the loader. A failed search returns the
 * directories it visited, which the last test compares with the list from up_from.
 */
#include "manifest/locate.h"

#include <gtest/gtest.h>

#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRepo;

// `start` and every directory above it, nearest first.
std::vector<fs::path> up_from(fs::path start) {
  std::vector<fs::path> dirs{start};
  // The file system root is its own parent, which ends the loop after "/" has been added. The
  // start should be absolute, since a relative path would end at an empty one.
  while (start.parent_path() != start) {
    start = start.parent_path();
    dirs.push_back(start);
  }
  return dirs;
}

// [unit->ZR-MANIFEST-LOCATE-001]
TEST(FindManifestDirectoryTest, NearestDirectoryHoldingTheManifestWins) {
  TempRepo repo;
  repo.file("zandrel.toml", "");
  repo.file("svc/zandrel.toml", "");
  repo.dir("svc/src/deep");
  repo.dir("docs");
  struct Case {
    std::string start;
    std::string found;
  };
  const Case cases[] = {
      {"", ""},
      {"docs", ""},
      {"svc", "svc"},
      {"svc/src/deep", "svc"},
      {"svc/src/deep/", "svc"},
      {"svc/src/../src/deep", "svc"},
  };
  for (const Case& c : cases) {
    const auto found = find_manifest_directory(repo.base() / c.start);
    ASSERT_TRUE(found.ok()) << c.start;
    // Joining the base with an empty name would add a trailing separator, and such a path compares
    // unequal to the plain base, hence the separate branch. The result is also expected without
    // the ".." or the trailing slash of the start.
    EXPECT_EQ(found.value(), c.found.empty() ? repo.base() : repo.base() / c.found) << c.start;
  }
}

TEST(FindManifestDirectoryTest, AnyEntryNamedLikeTheManifestCounts) {
  // What the entry holds is for the loader to judge: a directory or a dangling
  // link still stops the search, so the loader names the fault.
  TempRepo repo;
  repo.dir("a/zandrel.toml");
  fs::create_directories(repo.base() / "b");
  fs::create_symlink("nowhere", repo.base() / "b" / "zandrel.toml");
  EXPECT_EQ(find_manifest_directory(repo.base() / "a").value(), repo.base() / "a");
  EXPECT_EQ(find_manifest_directory(repo.base() / "b").value(), repo.base() / "b");
}

TEST(FindManifestDirectoryTest, SearchEndsAtTheFileSystemRoot) {
  TempRepo repo;
  const fs::path start = repo.dir("a/b");
  const std::vector<fs::path> expected = up_from(start);
  for (const fs::path& dir : expected) {
    // symlink_status does not follow links, so even a dangling zandrel.toml higher up is noticed,
    // as it would stop the search too. The test cannot control those directories and skips instead
    // of failing.
    if (fs::exists(fs::symlink_status(dir / "zandrel.toml"))) {
      GTEST_SKIP() << "a manifest above the temporary directory: " << dir;
    }
  }
  const auto found = find_manifest_directory(start);
  ASSERT_FALSE(found.ok());
  // The visited directories are listed nearest first, from the start itself up to and including
  // "/".
  EXPECT_EQ(found.error().searched, expected);
  EXPECT_EQ(found.error().searched.back(), fs::path("/"));
}

}  // namespace
}  // namespace zandrel
