// What a manifest may change about the scan: further files and their comment
// rules, the prefixes of a tag's id, and reading only the files git tracks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zandrel/file_rules.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

TEST(FileRulesTest, BuiltInTableFirstThenExactNamesThenExtensions) {
  const ExtensionRule extra[] = {
      {"java", CommentRule::C},         {"Makefile", CommentRule::Hash},
      {"txt", CommentRule::Markdown},   {"rs", CommentRule::Hash},
      {"pyi", CommentRule::Python},     {"tlaplus", CommentRule::Tla},
      {"notes.txt", CommentRule::Hash}, {".envrc", CommentRule::Hash},
  };
  const FileRules rules(extra);
  struct Case {
    std::string_view name;
    std::optional<Lang> lang;
  };
  const Case cases[] = {
      {"A.java", Lang::Cpp},        // "c" reads like C and C++
      {"A.JAVA", Lang::Cpp},        // extensions ignore ASCII case, as built in
      {"Makefile", Lang::Shell},    // an exact name
      {"makefile", std::nullopt},   // names are case-sensitive
      {"x.makefile", Lang::Shell},  // a key also names an extension
      {"guide.txt", Lang::Markdown},
      {"notes.txt", Lang::Shell},       // the exact name outranks the extension
      {"CMakeLists.txt", Lang::Cmake},  // the built-in table always applies
      {"main.rs", Lang::Rust},          // an entry cannot override it
      {"stub.pyi", Lang::Python},
      {"model.tlaplus", Lang::Tla},
      {".envrc", Lang::Shell},  // a name whose only dot leads it
      {".java", std::nullopt},  // has no extension
      {"java", Lang::Cpp},      // every key is an exact name too
      {"a.class", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules.lang_for_name(c.name), c.lang) << c.name;
  }
  const FileRules builtin;
  EXPECT_EQ(builtin.lang_for_name("A.java"), std::nullopt);
  EXPECT_EQ(builtin.lang_for_name("main.rs"), Lang::Rust);
}

class ScanOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(testing::TempDir()) / "zandrel-scan-options-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    repo_ = pattern;
  }
  void TearDown() override { fs::remove_all(repo_); }

  void write(const fs::path& relative, std::string_view content) {
    const fs::path path = repo_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  ScanResult scan(const ScanOptions& options, const std::vector<fs::path>& roots = {"."},
                  const std::vector<std::string>& exclude = {}) {
    return scan_tree(repo_, roots, exclude, builtin_stage_set(), options);
  }

  fs::path repo_;
};

TEST_F(ScanOptionsTest, FurtherFilesAreReadWithTheirRule) {
  write("src/A.java",
        "class A {\n"
        "  String s = \"[impl->REQ-A-1]\";  // [impl->REQ-A-2]\n"  // a string is code
        "  /* [unit->REQ-A-3] */\n"
        "}\n");
  write("Makefile", "all:\n\t# [int->REQ-A-4]\n");
  write("notes.txt", "[doc->REQ-A-5]\n");
  ScanOptions options;
  EXPECT_TRUE(scan(options).hits.empty());  // none of these files is built in

  const ExtensionRule extra[] = {
      {"java", CommentRule::C}, {"Makefile", CommentRule::Hash}, {"txt", CommentRule::Markdown}};
  options.files = FileRules(extra);
  std::vector<TagHit> hits = scan(options).hits;
  std::sort(hits.begin(), hits.end(), [](const TagHit& a, const TagHit& b) { return a.id < b.id; });
  EXPECT_EQ(hits, (std::vector<TagHit>{{"impl", "REQ-A-2", "src/A.java", 2},
                                       {"unit", "REQ-A-3", "src/A.java", 3},
                                       {"int", "REQ-A-4", "Makefile", 2},
                                       {"doc", "REQ-A-5", "notes.txt", 1}}));
}

TEST_F(ScanOptionsTest, TagIdsFollowThePrefixesGiven) {
  write("a.md",
        "[impl->SWR-001]\n"
        "[impl->REQ-A-1]\n"
        "[impl->SWR-]\n"
        "[impl->SYS_12]\n");
  ScanOptions options;
  ScanResult result = scan(options);
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"impl", "REQ-A-1", "a.md", 2}}));
  EXPECT_EQ(result.parse_errors,
            (std::vector<TagParseError>{{"a.md", 1}, {"a.md", 3}, {"a.md", 4}}));

  options.id_prefixes = {"SWR-", "SYS_"};
  result = scan(options);
  EXPECT_EQ(result.hits,
            (std::vector<TagHit>{{"impl", "SWR-001", "a.md", 1}, {"impl", "SYS_12", "a.md", 4}}));
  EXPECT_EQ(result.parse_errors, (std::vector<TagParseError>{{"a.md", 2}, {"a.md", 3}}));
}

// [unit->ZR-SCAN-GIT-001]
TEST_F(ScanOptionsTest, TrackedFilesAloneAreRead) {
  write("src/a.rs", "// [impl->REQ-A-1]\n");
  write("src/b.rs", "// [impl->REQ-B-1]\n");      // untracked
  write("build/gen.rs", "// [impl->REQ-C-1]\n");  // build output, untracked
  write("build/bad.rs", "\xFF\n");                // would be a read failure if read
  write("docs/a.md", "[doc->REQ-A-1]\n");
  write("docs/skip.md", "[doc->REQ-S-1]\n");
  fs::create_directories(repo_ / "dir.md");
  fs::create_symlink("src/a.rs", repo_ / "link.rs");
  ScanOptions options;
  options.tracked_files = std::vector<std::string>{
      "docs/a.md",    "docs/gone.md",  // deleted from the work tree, still tracked
      "docs/skip.md", "dir.md",        // not a regular file
      "link.rs",                       // a tracked symbolic link
      "src/a.rs",     "tool.class",    // no rule for .class
  };

  ScanResult result = scan(options, {"."}, {"docs/skip.md"});
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"doc", "REQ-A-1", "docs/a.md", 1},
                                              {"impl", "REQ-A-1", "src/a.rs", 1}}));
  EXPECT_TRUE(result.parse_errors.empty());
  EXPECT_EQ(result.scan_errors, std::vector<ScanError>{});

  // Each root takes the listed files below it, whole components only.
  write("srcx/c.rs", "// [impl->REQ-X-1]\n");
  options.tracked_files->push_back("srcx/c.rs");
  struct Case {
    fs::path root;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"src", {"src/a.rs"}},
      {"./src/", {"src/a.rs"}},
      {"srcx/../src", {"src/a.rs"}},
      {"src/a.rs", {"src/a.rs"}},
      {"build", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (const TagHit& hit : scan(options, {c.root}).hits) paths.push_back(hit.path);
    EXPECT_EQ(paths, c.paths) << c.root;
  }
}

TEST_F(ScanOptionsTest, TrackedFileThatCannotBeReadIsRecorded) {
  write("bad.md", "\xFF\n");
  ScanOptions options;
  options.tracked_files = std::vector<std::string>{"bad.md"};
  EXPECT_EQ(scan(options).scan_errors,
            (std::vector<ScanError>{{"bad.md", "stream did not contain valid UTF-8"}}));
}

// Regression: a listed file was opened by its whole path, so a directory on
// its way that is a link (committed as one, or put in place after git
// listed the files) was followed, out of the tree too. No link on the way
// is followed: the file is passed over, as a listed file that is itself a
// link is.
TEST_F(ScanOptionsTest, TrackedFileBehindALinkedDirectoryIsNotRead) {
  const fs::path outside = repo_.string() + "-outside";
  fs::create_directories(outside / "x");
  std::ofstream(outside / "a.md") << "[doc->REQ-OUTSIDE]\n";
  std::ofstream(outside / "x" / "a.md") << "[doc->REQ-OUTSIDE]\n";
  write("real/a.md", "[doc->REQ-INSIDE]\n");
  write("deep/a.md", "[doc->REQ-INSIDE]\n");
  fs::create_directory_symlink(outside, repo_ / "lib");
  fs::create_directory_symlink(fs::path("..") / outside.filename(), repo_ / "up");
  fs::create_directory_symlink(outside, repo_ / "deep" / "mid");
  fs::create_directory_symlink("real", repo_ / "alias");  // a link inside the tree
  ScanOptions options;
  options.tracked_files = std::vector<std::string>{
      "alias/a.md", "deep/a.md", "deep/mid/x/a.md", "lib/a.md",
      "lib/x/a.md", "real/a.md", "up/a.md",         "up/x/a.md",
  };
  const ScanResult result = scan(options);
  fs::remove_all(outside);
  EXPECT_EQ(result.hits, (std::vector<TagHit>{{"doc", "REQ-INSIDE", "deep/a.md", 1},
                                              {"doc", "REQ-INSIDE", "real/a.md", 1}}));
  EXPECT_EQ(result.scan_errors, std::vector<ScanError>{});
}

// Directories on a listed file's way need to be searchable, as when the
// file is opened by its path, and no more.
TEST_F(ScanOptionsTest, TrackedFileNeedsItsDirectoriesSearchableOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  struct Case {
    fs::perms perms;
    std::vector<ScanError> errors;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {fs::perms::owner_exec, {}, {"a/b/c.md", "d.md"}},
      {fs::perms::owner_read, {{"a/b/c.md", "Permission denied (os error 13)"}}, {"d.md"}},
  };
  write("a/b/c.md", "[doc->REQ-C]\n");
  write("d.md", "[doc->REQ-D]\n");
  ScanOptions options;
  options.tracked_files = std::vector<std::string>{"a/b/c.md", "d.md"};
  for (const Case& c : cases) {
    fs::permissions(repo_ / "a", c.perms);
    const ScanResult result = scan(options);
    fs::permissions(repo_ / "a", fs::perms::owner_all);
    EXPECT_EQ(result.scan_errors, c.errors);
    std::vector<std::string> paths;
    for (const TagHit& hit : result.hits) paths.push_back(hit.path);
    EXPECT_EQ(paths, c.paths);
  }
}

}  // namespace
}  // namespace zandrel
