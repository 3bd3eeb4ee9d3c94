/*
 * Runs scan_tree over small trees built on disk and checks which files are read, under which path
 * they are reported and which failures are recorded. A test writes files below repo_, scans one or
 * more roots and compares the lists in the ScanResult; the path rule alone is tested on made-up
 * paths. Files that must stay unread carry a tag, an invalid byte or a lock that would surface as
 * a hit or an error. Hits follow the directory listing, so paths are sorted where several files
 * could come in either order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan/scratch_tree.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// Scans without a ScanOptions, so the defaults apply and a file with invalid UTF-8 becomes a scan
// error.
class ScanTreeTest : public testing_support::ScratchTree {
 protected:
  ScanResult scan(const std::vector<fs::path>& roots,
                  const std::vector<std::string>& exclude = {}) {
    return scan_tree(repo_, roots, exclude, builtin_stage_set());
  }

  // Paths of the hits, in order.
  static std::vector<std::string> hit_paths(const ScanResult& result) {
    std::vector<std::string> paths;
    // A file appears once per hit, so duplicates here mean several tags or several visits.
    for (const TagHit& hit : result.hits) paths.push_back(hit.path);
    return paths;
  }
};

using Paths = std::vector<std::string>;

// [unit->ZR-WALK-EXCLUDE-001]
TEST_F(ScanTreeTest, ExcludedFileIsNeverRead) {
  write("docs/kept.md", "[doc->REQ-A-001]\n");
  // One good and one malformed tag on the same line: reading this file would show in both the hits
  // and the parse errors.
  write("docs/plans/skip.md", "[doc->REQ-A-001] [bad -> tag]\n");
  write("docs/plans/deeper/broken.md", "\xFF\n");  // would be a read failure if read

  // "*" also matches "/", so this one pattern covers deeper/broken.md as well as skip.md.
  const ScanResult excluded = scan({"."}, {"docs/plans/*"});
  EXPECT_EQ(excluded.hits, (std::vector<TagHit>{{"doc", "REQ-A-001", "docs/kept.md", 1}}));
  EXPECT_TRUE(excluded.parse_errors.empty());
  EXPECT_TRUE(excluded.scan_errors.empty());

  // The same tree without the pattern proves that the two files do give a hit and errors when
  // read, so the empty lists above come from the exclusion.
  const ScanResult all = scan({"."});
  std::vector<std::string> paths = hit_paths(all);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Paths{"docs/kept.md", "docs/plans/skip.md"}));
  EXPECT_EQ(all.parse_errors, (std::vector<TagParseError>{{"docs/plans/skip.md", 1}}));
  EXPECT_EQ(all.scan_errors, (std::vector<ScanError>{{"docs/plans/deeper/broken.md",
                                                      "stream did not contain valid UTF-8"}}));
}

TEST_F(ScanTreeTest, MalformedExcludePatternsAreDroppedAndTheRestApply) {
  write("a.md", "[doc->REQ-A]\n");
  write("b.md", "[doc->REQ-B]\n");
  // "[unclosed" opens a character set that never ends and so is no pattern. It is dropped without
  // a scan error, and "a.md" after it still takes effect.
  const ScanResult result = scan({"."}, {"[unclosed", "a.md"});
  EXPECT_EQ(hit_paths(result), Paths{"b.md"});
  EXPECT_TRUE(result.scan_errors.empty());
}

TEST_F(ScanTreeTest, ExclusionDoesNotPruneTheWalk) {
  // "gen" names a directory with no wildcard after it: it excludes nothing below.
  write("gen/a.md", "[doc->REQ-A]\n");
  // A pattern has to match the whole relative path, and "gen" does not match "gen/a.md".
  const ScanResult result = scan({"."}, {"gen"});
  EXPECT_EQ(hit_paths(result), Paths{"gen/a.md"});
}

TEST_F(ScanTreeTest, RelativePathsPerRootForm) {
  write("top.md", "[doc->REQ-A]\n");
  write("src/a.rs", "// [impl->REQ-A]\n");
  struct Case {
    fs::path input;
    Paths paths;
  };
  const Case cases[] = {
      {"src", {"src/a.rs"}},
      {"./src", {"src/a.rs"}},
      {"src/", {"src/a.rs"}},
      {"src/a.rs", {"src/a.rs"}},  // a walk path that is a file is scanned itself
  };
  for (const Case& c : cases) {
    const ScanResult result = scan({c.input});
    EXPECT_EQ(hit_paths(result), c.paths) << c.input;
    EXPECT_TRUE(result.scan_errors.empty()) << c.input;
  }
  Paths all = hit_paths(scan({"."}));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Paths{"src/a.rs", "top.md"}));  // no leading "./"
}

TEST_F(ScanTreeTest, RelativePathRule) {
  struct Case {
    fs::path root;
    fs::path full;
    std::string relative;
  };
  // Nothing here exists on disk: the rule works on the paths as text. Whole components are
  // compared, so "/rr/a.md" is not under "/r" although the characters agree, and "." components
  // vanish from the result.
  const Case cases[] = {
      {"/r", "/r/./docs/kept.md", "docs/kept.md"},
      {"/r/", "/r/./src/a.rs", "src/a.rs"},
      {".", "./src/a.rs", "src/a.rs"},
      {"/r", "/r/.", ""},
      {"/r", "/rr/a.md", "/rr/a.md"},  // not under the root: used whole
      {"/r", "/r/\xFF.md", "\uFFFD.md"},
      {"repo", "repo/a/./b.md", "a/b.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_path(c.root, c.full), c.relative) << c.root << " " << c.full;
  }
}

TEST_F(ScanTreeTest, WalkFollowsDirectoryListingOrderDepthFirst) {
  for (const char* name : {"b.md", "a/x.md", "a/y/z.md", "c.md", "d/e.md", "f.md"}) {
    write(name, "[doc->REQ-A]\n");
  }
  // The order the listing itself gives, depth-first, without sorting.
  Paths expected;
  // The lambda gets itself as its first argument because it has no name of its own to call. The
  // explicit void return type is needed too, since the recursive call comes before a return type
  // could be deduced.
  const auto visit = [&](const auto& self, const fs::path& dir, const std::string& prefix) -> void {
    // This relies on an unchanged directory listing its entries in the same order when read again
    // by the scan.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      const std::string relative = prefix + entry.path().filename().string();
      if (entry.is_directory()) {
        self(self, entry.path(), relative + "/");
      } else {
        expected.push_back(relative);
      }
    }
  };
  visit(visit, repo_, "");
  EXPECT_EQ(hit_paths(scan({"."})), expected);
}

TEST_F(ScanTreeTest, DotNamesAndVersionControlDirectoriesAreScanned) {
  write(".hidden.md", "[doc->REQ-A]\n");
  write(".git/notes.md", "[doc->REQ-B]\n");
  write(".md", "[doc->REQ-C]\n");  // no extension: not scanned
  Paths paths = hit_paths(scan({"."}));
  std::sort(paths.begin(), paths.end());
  // A leading dot starts the name, not an extension: .hidden.md has the extension .md, while .md
  // has none.
  EXPECT_EQ(paths, (Paths{".git/notes.md", ".hidden.md"}));
}

TEST_F(ScanTreeTest, FileOfUnknownLanguageIsNeverRead) {
  // Reading this file would give either a hit or a UTF-8 error, so both lists being empty shows it
  // was passed over.
  write("notes.txt", "[doc->REQ-A]\n\xFF");
  const ScanResult result = scan({"."});
  EXPECT_TRUE(result.hits.empty());
  EXPECT_TRUE(result.scan_errors.empty());
}

TEST_F(ScanTreeTest, InvalidUtf8FileGivesAnErrorAndNoHitsAtAll) {
  // The byte 0xC0 never occurs in valid UTF-8. The tags before and after it are both lost, so hits
  // found ahead of the bad byte are not kept.
  write("bad.md", "[doc->REQ-A]\n\xC0\xAF\n[doc->REQ-B]\n");
  write("good.md", "[doc->REQ-C]\n");
  const ScanResult result = scan({"."});
  EXPECT_EQ(hit_paths(result), Paths{"good.md"});
  EXPECT_EQ(result.scan_errors,
            (std::vector<ScanError>{{"bad.md", "stream did not contain valid UTF-8"}}));
}

TEST_F(ScanTreeTest, NonUtf8FileNameIsConvertedLossily) {
  // Linux file names are plain bytes. The file is still opened by its real name, and just the
  // reported path has each invalid byte replaced by U+FFFD.
  write("d\xFF/n\xFE.md", "[doc->REQ-A]\n");
  EXPECT_EQ(hit_paths(scan({"."})), Paths{"d\uFFFD/n\uFFFD.md"});
}

TEST_F(ScanTreeTest, UnreadableFileIsRecordedAndTheScanGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  write("secret.md", "[doc->REQ-A]\n");
  write("open.md", "[doc->REQ-B]\n");
  write("secret.txt", "[doc->REQ-C]\n");
  // Locking has to follow the write, as the file could not be opened for writing afterwards.
  lock("secret.md");
  lock("secret.txt");  // unknown language: never opened, so no error
  const ScanResult result = scan({"."});
  EXPECT_EQ(hit_paths(result), Paths{"open.md"});
  EXPECT_EQ(result.scan_errors,
            (std::vector<ScanError>{{"secret.md", "Permission denied (os error 13)"}}));
}

// Regression: a directory that a pattern empties entirely ("vendor/**") was
// still walked, so an unreadable directory under it failed the check
// although nothing in it would have been read. Such a directory is not
// entered; one that a pattern does not empty is walked as before.
// [unit->ZR-WALK-EXCLUDE-001]
TEST_F(ScanTreeTest, DirectoriesAPatternEmptiesAreNotEntered) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  write("skip/locked/a.md", "[doc->REQ-A]\n");
  write("skip/open.md", "[doc->REQ-B]\n");
  write("kept.md", "[doc->REQ-C]\n");
  lock("skip/locked");
  // The recorded path is relative to repo_, but the message holds the full path as walked,
  // including the "." of the root.
  const std::vector<ScanError> locked_error = {
      {"skip/locked", "IO error for operation on " + (repo_ / "." / "skip" / "locked").string() +
                          ": Permission denied (os error 13)"}};

  struct Case {
    std::string pattern;
    std::vector<ScanError> errors;
    Paths hits;
  };
  const Case cases[] = {
      {"skip/**", {}, {"kept.md"}},
      {"skip/*", {}, {"kept.md"}},  // "*" runs over "/" as well
      {"sk?p/**", {}, {"kept.md"}},
      {"skip/locked/**", {}, {"kept.md", "skip/open.md"}},
      {"**/locked/**", {}, {"kept.md", "skip/open.md"}},
      // Patterns that empty no directory: the walk goes in and meets the lock.
      {"skip", locked_error, {"kept.md", "skip/open.md"}},
      {"skip/", locked_error, {"kept.md", "skip/open.md"}},
      {"skip/*.md", locked_error, {"kept.md"}},
      {"skip/locked/a.md", locked_error, {"kept.md", "skip/open.md"}},
  };
  for (const Case& c : cases) {
    const ScanResult result = scan({"."}, {c.pattern});
    EXPECT_EQ(result.scan_errors, c.errors) << c.pattern;
    Paths paths = hit_paths(result);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, c.hits) << c.pattern;
  }
  // A scan root that a pattern empties is not entered either.
  EXPECT_TRUE(scan({"skip"}, {"skip/**"}).scan_errors.empty());
  EXPECT_EQ(scan({"skip"}, {"other/**"}).scan_errors.size(), 1u);
}

TEST_F(ScanTreeTest, MissingRootIsAWalkError) {
  write("a.md", "[doc->REQ-A]\n");
  // The missing root comes first, so a scan that stopped at the first failure would lose a.md.
  const ScanResult result = scan({"missing", "."});
  EXPECT_EQ(result.scan_errors,
            (std::vector<ScanError>{{"missing", "IO error for operation on " +
                                                    (repo_ / "missing").string() +
                                                    ": No such file or directory (os error 2)"}}));
  EXPECT_EQ(hit_paths(result), Paths{"a.md"});  // the next root is still walked
}

// [unit->ZR-WALK-LINK-001]
TEST_F(ScanTreeTest, SymlinksInsideTheTreeAreNeitherFollowedNorScanned) {
  const fs::path outside = repo_.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "o.md") << "[doc->REQ-O]\n";
  write("real.md", "[doc->REQ-A]\n");
  fs::create_symlink(repo_ / "real.md", repo_ / "link.md");
  fs::create_directory_symlink(outside, repo_ / "linkdir");
  fs::create_directory_symlink(repo_, repo_ / "loop");  // would never end if followed
  fs::create_symlink(repo_ / "nowhere.md", repo_ / "dangling.md");
  // Just one of the five names at the top is a regular file. The four links cover a file, a
  // directory outside the tree, the tree itself and a target that does not exist.
  const ScanResult result = scan({"."});
  fs::remove_all(outside);
  EXPECT_EQ(hit_paths(result), Paths{"real.md"});
  EXPECT_TRUE(result.scan_errors.empty());
}

TEST_F(ScanTreeTest, RootThatIsASymlinkToADirectoryIsFollowed) {
  write("target/a.md", "[doc->REQ-A]\n");
  write("target/inner/b.md", "[doc->REQ-B]\n");
  fs::create_directory_symlink(repo_ / "target", repo_ / "linked");
  // This link leads back to the directory that holds it. Following is limited to the root itself,
  // so no linked/back/a.md appears and the walk ends.
  fs::create_directory_symlink(repo_ / "target", repo_ / "target" / "back");
  Paths paths = hit_paths(scan({"linked"}));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Paths{"linked/a.md", "linked/inner/b.md"}));
}

TEST_F(ScanTreeTest, RootThatIsASymlinkToAFileIsSkippedSilently) {
  // The malformed tag makes a read visible in the parse errors as well as in the hits.
  write("real.md", "[doc->REQ-A]\n[bad -> tag]\n");
  fs::create_symlink(repo_ / "real.md", repo_ / "link.md");
  const ScanResult result = scan({"link.md"});
  EXPECT_EQ(result.hits, std::vector<TagHit>{});
  EXPECT_EQ(result.parse_errors, std::vector<TagParseError>{});
  EXPECT_EQ(result.scan_errors, std::vector<ScanError>{});
  // The file it names, given as the root itself, is scanned.
  EXPECT_EQ(hit_paths(scan({"real.md"})), Paths{"real.md"});
}

TEST_F(ScanTreeTest, FifoIsSkippedWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, and none exists here. The name ends in
  // .md, so the language check would let it through; the file type has to be checked before
  // opening, or the test would hang.
  ASSERT_EQ(::mkfifo((repo_ / "pipe.md").c_str(), 0644), 0);
  write("after.md", "[doc->REQ-A]\n");
  const ScanResult result = scan({"."});
  EXPECT_EQ(hit_paths(result), Paths{"after.md"});
  EXPECT_TRUE(result.scan_errors.empty());
  // Named directly as a root, it is not a regular file either.
  EXPECT_TRUE(scan({"pipe.md"}).scan_errors.empty());
}

TEST_F(ScanTreeTest, OverlappingRootsAreScannedOncePerRoot) {
  write("docs/kept.md", "[doc->REQ-A]\n[bad -> tag]\n");
  // Roots are not merged: docs/kept.md is reached through "." and again through "docs", with the
  // same relative path, so its hit and its parse error each count twice.
  const ScanResult result = scan({".", "docs"});
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"doc", "REQ-A", "docs/kept.md", 1},
                                              {"doc", "REQ-A", "docs/kept.md", 1}}));
  EXPECT_EQ(result.parse_errors.size(), 2u);
}

TEST_F(ScanTreeTest, DeepDirectoryChainIsWalkedPastThePathLengthLimit) {
  constexpr int DEPTH = 3000;  // "d/" x 3000 is well over PATH_MAX
  // The chain is built through directory descriptors, because no single path could name its
  // bottom. A walk that opened files by full path would fail on it.
  make_chain(DEPTH, "deep.md", "[doc->REQ-DEEP]\n");
  const ScanResult result = scan({"."});
  // Taken down at once, level by level, for the same reason. This also clears the chain's file
  // name, so TearDown does not try again.
  remove_chain();
  std::string expected;
  // The expected path has 3000 times "d/" plus "deep.md", 6007 characters in all, and must be
  // reported uncut.
  for (int level = 0; level < DEPTH; ++level) expected += "d/";
  expected += "deep.md";
  EXPECT_EQ(hit_paths(result), Paths{expected});
  EXPECT_TRUE(result.scan_errors.empty());
}

}  // namespace
}  // namespace zandrel
