// The tree scan with the manifest's reading settings: files that are not
// UTF-8 read with their invalid bytes replaced, and the symbolic links the
// walk passes over, as the result lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan/scratch_tree.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

using Paths = std::vector<std::string>;

// Each test gets a fresh repo_ from ScratchTree, so the trees can't mix. Unlike a plain scan_tree
// call, scan() here hands over a ScanOptions, and roots are taken relative to repo_.
class ScanSettingsTreeTest : public testing_support::ScratchTree {
 protected:
  ScanResult scan(const ScanOptions& options, const std::vector<fs::path>& roots = {"."},
                  const std::vector<std::string>& exclude = {}) {
    return scan_tree(repo_, roots, exclude, builtin_stage_set(), options);
  }
};

TEST_F(ScanSettingsTreeTest, ReplacedInvalidBytesKeepTheFilesTagsAndLines) {
  // A Latin-1 comment, a lone continuation byte, a truncated sequence at the
  // very end: each invalid byte becomes U+FFFD and no line moves.
  write("src/a.c", "/* caf\xE9 */\n// [impl->REQ-A]\n\x80 x\n// [unit->REQ-A] [x -> y]\n\xE2\x82");
  // A valid second file shows that rejecting src/a.c does not stop the rest of the scan.
  write("docs/ok.md", "[doc->REQ-A]\n");
  ScanOptions options;
  const ScanResult strict = scan(options);
  EXPECT_EQ(strict.hits, (std::vector<TagHit>{{"doc", "REQ-A", "docs/ok.md", 1}}));
  EXPECT_EQ(strict.scan_errors,
            (std::vector<ScanError>{{"src/a.c", "stream did not contain valid UTF-8"}}));

  options.invalid_utf8 = InvalidUtf8::Replace;
  const ScanResult replaced = scan(options);
  std::vector<TagHit> hits = replaced.hits;
  // The walk meets docs and src in whatever order the directory lists them, so the hits are put in
  // path order before comparing.
  std::sort(hits.begin(), hits.end(),
            [](const TagHit& a, const TagHit& b) { return a.path < b.path; });
  EXPECT_EQ(hits, (std::vector<TagHit>{{"doc", "REQ-A", "docs/ok.md", 1},
                                       {"impl", "REQ-A", "src/a.c", 2},
                                       {"unit", "REQ-A", "src/a.c", 4}}));
  EXPECT_EQ(replaced.parse_errors, (std::vector<TagParseError>{{"src/a.c", 4}}));
  EXPECT_EQ(replaced.scan_errors, std::vector<ScanError>{});
}

TEST_F(ScanSettingsTreeTest, ReplacedBytesInsideATagMakeItMalformed) {
  write("a.md", "[doc->REQ-\xC0]\n[doc->REQ-B]\n");
  ScanOptions options;
  options.invalid_utf8 = InvalidUtf8::Replace;
  const ScanResult result = scan(options);
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"doc", "REQ-B", "a.md", 2}}));
  EXPECT_EQ(result.parse_errors, (std::vector<TagParseError>{{"a.md", 1}}));
}

TEST_F(ScanSettingsTreeTest, WalkedLinksAreListedNotFollowed) {
  // This directory lies beside repo_, not below it, so TearDown does not reach it and the test has
  // to remove it itself.
  const fs::path outside = repo_.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "o.md") << "[doc->REQ-O]\n";
  write("real.md", "[doc->REQ-A]\n");
  write("docs/guide.md", "[doc->REQ-B]\n");
  // A relative target is resolved from the link's own directory, so "../real.md" in docs names
  // real.md at the top.
  fs::create_symlink("../real.md", repo_ / "docs/link.md");
  fs::create_directory_symlink(outside, repo_ / "shared");
  fs::create_symlink(repo_ / "nowhere", repo_ / "dangling");
  fs::create_symlink("x", repo_ / "build.o");        // no language: listed all the same
  fs::create_symlink("real.md", repo_ / "skip.md");  // excluded as a file
  write("vendor/v.md", "[doc->REQ-V]\n");
  fs::create_directory_symlink("vendor", repo_ / "vendored");      // excluded as a directory
  fs::create_directory_symlink("../docs", repo_ / "vendor/docs");  // never walked
  const ScanResult result = scan(ScanOptions{}, {"."}, {"skip.md", "vendor/**", "vendored/**"});
  fs::remove_all(outside);

  Paths links = result.unfollowed_links;
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (Paths{"build.o", "dangling", "docs/link.md", "shared"}));
  EXPECT_EQ(result.hits.size(), 2u);  // real.md and docs/guide.md, nothing through a link
  EXPECT_EQ(result.scan_errors, std::vector<ScanError>{});
}

TEST_F(ScanSettingsTreeTest, RootLinkToAFileIsListedAndOneToADirectoryFollowed) {
  write("target/a.md", "[doc->REQ-A]\n");
  fs::create_directory_symlink("target", repo_ / "linked");
  fs::create_symlink("target/a.md", repo_ / "a-link.md");
  // As a root, a link to a directory is entered, and its files are reported under the link's name:
  // linked/a.md, not target/a.md.
  const ScanResult result = scan(ScanOptions{}, {"linked", "a-link.md"});
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"doc", "REQ-A", "linked/a.md", 1}}));
  EXPECT_EQ(result.unfollowed_links, Paths{"a-link.md"});
}

TEST_F(ScanSettingsTreeTest, ListedFileThatIsALinkIsListed) {
  write("docs/a.md", "[doc->REQ-A]\n");
  fs::create_symlink("a.md", repo_ / "docs/link.md");
  fs::create_directory_symlink("docs", repo_ / "alias");
  ScanOptions options;
  options.tracked_files = Paths{"alias/a.md",  // a link on its way: passed over silently
                                "docs/a.md", "docs/link.md", "docs/gone.md"};
  // Of the four listed files just docs/a.md is read. docs/link.md is itself a link and is
  // reported, while docs/gone.md does not exist and gives no error.
  const ScanResult result = scan(options);
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"doc", "REQ-A", "docs/a.md", 1}}));
  EXPECT_EQ(result.unfollowed_links, Paths{"docs/link.md"});
  EXPECT_EQ(result.scan_errors, std::vector<ScanError>{});
}

TEST_F(ScanSettingsTreeTest, OptionsTakeTheManifestsSettings) {
  Manifest manifest;
  manifest.id_prefixes = {"SWR-"};
  manifest.invalid_utf8 = InvalidUtf8::Replace;
  manifest.tag_errors = TagErrors::Prefixed;
  manifest.markdown_code = MarkdownCode::Skip;
  // Settings travel in two steps, from Manifest to ScanOptions and on to TextRules. The values set
  // above differ from what a scan without settings uses, so one lost on the way would show.
  const ScanOptions options = scan_options(manifest);
  EXPECT_EQ(options.invalid_utf8, InvalidUtf8::Replace);
  const TextRules rules = text_rules(options);
  EXPECT_EQ(std::vector<std::string>(rules.id_prefixes.begin(), rules.id_prefixes.end()),
            std::vector<std::string>{"SWR-"});
  EXPECT_EQ(rules.tag_errors, TagErrors::Prefixed);
  EXPECT_EQ(rules.markdown_code, MarkdownCode::Skip);
}

}  // namespace
}  // namespace zandrel
