// The parallel scan against the single-threaded one: the same records in the
// same order for every number of threads, on trees holding every kind of
// file and failure, on the files git lists, and on random trees.
#include "scan/parallel_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scan/scratch_tree.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

constexpr unsigned MOST_JOBS_TRIED = 8;

class ParallelScanTest : public testing_support::ScratchTree {
 protected:
  // Scans single-threaded, then with 0 to MOST_JOBS_TRIED threads, and
  // expects every record of every run in the same order. Returns the
  // single-threaded result for the caller to check it holds what the tree
  // was built to show.
  ScanResult expect_same_for_any_jobs(const std::vector<fs::path>& roots,
                                      const std::vector<std::string>& exclude,
                                      const ScanOptions& options = {}) {
    const StageSet stages = builtin_stage_set();
    ScanResult expected = scan_tree(repo_, roots, exclude, stages, options);
    for (unsigned jobs = 0; jobs <= MOST_JOBS_TRIED; ++jobs) {
      const ScanResult got = scan_tree_parallel(repo_, roots, exclude, stages, options, jobs);
      EXPECT_EQ(got.hits, expected.hits) << "jobs " << jobs;
      EXPECT_EQ(got.parse_errors, expected.parse_errors) << "jobs " << jobs;
      EXPECT_EQ(got.scan_errors, expected.scan_errors) << "jobs " << jobs;
      EXPECT_EQ(got.unfollowed_links, expected.unfollowed_links) << "jobs " << jobs;
    }
    return expected;
  }
};

// [unit->ZR-SCAN-PARALLEL-001]
TEST_F(ParallelScanTest, EveryKindOfFileAndFailureGivesTheSameRecordsInOrder) {
  for (int i = 0; i < 150; ++i) {
    write("src/m" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".rs",
          "// [impl->REQ-F-" + std::to_string(i) + "]\n// [impl->REQ-G-" + std::to_string(i) +
              "]\n// [impl -> broken]\n");
  }
  write("docs/a.md", "[doc->REQ-A]\n[doc->REQ-A, REQ-B]\n");
  write("docs/big.md", std::string(300 * 1024, 'x') + "\n[doc->REQ-BIG]\n");
  write("docs/bad.md", "[doc->REQ-BAD]\n\xff\xfe\n");        // not UTF-8: an error, no hits
  write("docs/name\xff.md", "[doc->REQ-NAME]\n");            // name not UTF-8
  write("docs/notes.txt", "[doc->REQ-UNKNOWN-LANGUAGE]\n");  // never read
  write("vendor/lib/v.rs", "// [impl->REQ-VENDORED]\n");     // directory left out
  write("src/gen/x.gen.rs", "// [impl->REQ-GENERATED]\n");   // file left out
  ASSERT_EQ(::mkfifo((repo_ / "docs/pipe.md").c_str(), 0644), 0);
  fs::create_symlink("a.md", repo_ / "docs/link.md");
  fs::create_directory_symlink("../src", repo_ / "docs/srclink");
  make_chain(3000, "deep.md", "[doc->REQ-DEEP]\n[doc -> broken]\n");
  write("locked/hidden.md", "[doc->REQ-LOCKED]\n");
  write("src/unreadable.rs", "// [impl->REQ-UNREADABLE]\n");
  lock("locked");
  lock("src/unreadable.rs");

  const ScanResult expected =
      expect_same_for_any_jobs({".", "docs", "no-such-root"}, {"vendor/**", "**/*.gen.rs"});
  EXPECT_GE(expected.hits.size(), 300u);
  EXPECT_GE(expected.parse_errors.size(), 150u);
  EXPECT_GE(expected.scan_errors.size(), 3u);  // bad.md twice, the missing root
}

TEST_F(ParallelScanTest, ReadingSettingsGiveTheSameRecordsInOrder) {
  for (int i = 0; i < 130; ++i) {
    const std::string n = std::to_string(i);
    write("src/m" + std::to_string(i % 5) + "/f" + n + ".c",
          "/* caf\xE9 */ // [impl->REQ-F-" + n + "]\n// [i->o] [impl -> REQ-X]\n" +
              "// [impl->REQ-Z-" + n + "] zandrel:ignore\n");
    write("docs/d" + n + ".md", "`[doc->REQ-C-" + n + "]` [doc->REQ-D-" + n +
                                    "]\n```\n[doc->REQ-E-" + n + "]\n```\n[a->b]\n");
    if (i % 10 == 0) fs::create_symlink("d" + n + ".md", repo_ / ("docs/l" + n + ".md"));
  }
  write("docs/bad\xFF.md", "[doc->REQ-\xFF]\n");
  fs::create_directory_symlink("../src", repo_ / "docs/srclink");

  struct Case {
    InvalidUtf8 invalid_utf8;
    TagErrors tag_errors;
    MarkdownCode markdown_code;
    size_t hits;
    size_t parse_errors;
    size_t scan_errors;
  };
  // Files read from two roots: docs is also under ".".
  const Case cases[] = {
      // The .c files fail; each .md file gives three hits and an error.
      {InvalidUtf8::Error, TagErrors::All, MarkdownCode::Read, 3 * 130 * 2, 130 * 2, 130 + 2},
      // A hit and an error more from each .c file, an error from bad.md.
      {InvalidUtf8::Replace, TagErrors::All, MarkdownCode::Read, 130 + 3 * 130 * 2,
       130 + 130 * 2 + 2, 0},
      // "[a->b]" and "[i->o]" are no errors.
      {InvalidUtf8::Replace, TagErrors::Prefixed, MarkdownCode::Read, 130 + 3 * 130 * 2, 130 + 2,
       0},
      // One hit of three from each .md file.
      {InvalidUtf8::Replace, TagErrors::Prefixed, MarkdownCode::Skip, 130 + 130 * 2, 130 + 2, 0},
  };
  for (const Case& c : cases) {
    ScanOptions options;
    options.invalid_utf8 = c.invalid_utf8;
    options.tag_errors = c.tag_errors;
    options.markdown_code = c.markdown_code;
    const ScanResult expected = expect_same_for_any_jobs({".", "docs"}, {}, options);
    EXPECT_EQ(expected.hits.size(), c.hits);
    EXPECT_EQ(expected.parse_errors.size(), c.parse_errors);
    EXPECT_EQ(expected.scan_errors.size(), c.scan_errors);
    EXPECT_EQ(expected.unfollowed_links.size(), 2 * (13 + 1));
  }
}

TEST_F(ParallelScanTest, GitListedFilesGiveTheSameRecordsInOrder) {
  for (int i = 0; i < 60; ++i) write("src/f" + std::to_string(i) + ".rs", "// [impl->REQ-L]\n");
  write("docs/a.md", "[doc->REQ-A]\n");
  write("docs/bad.md", "\xff\n");
  write("untracked.md", "[doc->REQ-UNTRACKED]\n");
  fs::create_symlink("a.md", repo_ / "docs/link.md");
  ASSERT_EQ(::mkfifo((repo_ / "docs/pipe.md").c_str(), 0644), 0);
  ScanOptions options;
  options.tracked_files = std::vector<std::string>{"docs/a.md",    "docs/gone.md", "docs/bad.md",
                                                   "docs/link.md", "docs/pipe.md", "README"};
  for (int i = 0; i < 60; ++i)
    options.tracked_files->push_back("src/f" + std::to_string(i) + ".rs");

  const ScanResult expected = expect_same_for_any_jobs({".", "docs"}, {"src/f1*.rs"}, options);
  EXPECT_EQ(expected.hits.size(), 49u + 2u);   // src less f1 and f10 to f19, a.md twice
  EXPECT_EQ(expected.scan_errors.size(), 2u);  // bad.md from each root
}

TEST_F(ParallelScanTest, FewDescriptorsLeftStillGiveTheSameRecords) {
  for (int i = 0; i < 200; ++i) write("f" + std::to_string(i) + ".md", "[doc->REQ-D]\n");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 40;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const StageSet stages = builtin_stage_set();
  const ScanResult got = scan_tree_parallel(repo_, {"."}, {}, stages, {}, MAX_SCAN_JOBS);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(got.hits.size(), 200u);
  EXPECT_EQ(got.scan_errors, std::vector<ScanError>{});
}

// Random trees: directories, files of known and unknown languages with tags,
// malformed tags and bytes that are not UTF-8, FIFOs, links, and exclude
// patterns drawn from a pool.
// [unit->ZR-SCAN-PARALLEL-001]
TEST_F(ParallelScanTest, RandomTreesGiveTheSameRecordsInOrder) {
  const std::vector<std::string> lines = {
      "// [impl->REQ-X]", "[doc->REQ-Y]", "# [test->REQ-Z, REQ-W]", "// [impl -> nope]",
      "plain text",       "\xff\xfe",     "/* [impl->REQ-C] */",    "[doc->]"};
  const std::vector<std::string> names = {"a.md", "b.rs", "c.py", "d.txt", "e.gen.rs", "f.sh"};
  const std::vector<std::string> dirs = {"", "x/", "x/y/", "z/", "vendor/", "x/y/w/"};
  const std::vector<std::vector<std::string>> excludes = {
      {}, {"vendor/**"}, {"**/*.gen.rs"}, {"x/y/**", "*.md"}};
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    fs::remove_all(repo_);
    fs::create_directories(repo_);
    std::mt19937 random(seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const size_t entries = 5 + pick(60);
    for (size_t i = 0; i < entries; ++i) {
      const std::string path =
          dirs[pick(dirs.size())] + std::to_string(i) + names[pick(names.size())];
      switch (pick(10)) {
        case 0:
          fs::create_directories((repo_ / path).parent_path());
          ASSERT_EQ(::mkfifo((repo_ / path).c_str(), 0644), 0);
          break;
        case 1:
          fs::create_directories((repo_ / path).parent_path());
          fs::create_symlink("elsewhere.md", repo_ / path);
          break;
        default: {
          std::string text;
          for (size_t n = pick(8); n > 0; --n) text += lines[pick(lines.size())] + "\n";
          write(path, text);
        }
      }
    }
    expect_same_for_any_jobs({".", "x"}, excludes[pick(excludes.size())]);
  }
}

// Batch edges: the walk hands files over SCAN_BATCH_FILES at a time, so the
// trees here hold that many files, one less or one more, and a failure of
// the walk (the missing root) between two roots falls on the last or the
// first item of a batch. The files of "b" are not UTF-8: a read failure
// each. The largest tree fills the window of the fewer threads, so that the
// walking thread scans batches itself.
TEST_F(ParallelScanTest, BatchEdgesGiveTheSameRecordsInOrder) {
  struct Case {
    size_t in_a;
    size_t in_b;
  };
  constexpr size_t B = SCAN_BATCH_FILES;
  const std::vector<Case> cases = {
      {0, 0},     {1, 0},         {B - 1, 1}, {B, 0},          {B, B},
      {B + 1, 2}, {2 * B - 1, 1}, {2 * B, 0}, {30 * B + 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("a " + std::to_string(c.in_a) + ", b " + std::to_string(c.in_b));
    fs::remove_all(repo_);
    fs::create_directories(repo_ / "a");
    fs::create_directories(repo_ / "b");
    for (size_t i = 0; i < c.in_a; ++i) {
      write("a/" + std::to_string(i) + ".md", "[doc->REQ-" + std::to_string(i) + "]\n");
    }
    for (size_t i = 0; i < c.in_b; ++i) write("b/" + std::to_string(i) + ".md", "\xff\n");

    const ScanResult expected = expect_same_for_any_jobs({"a", "no-such-root", "b"}, {});
    EXPECT_EQ(expected.hits.size(), c.in_a);
    EXPECT_EQ(expected.scan_errors.size(), 1 + c.in_b);
  }
}

// Each file holds its directory open until it is read, so with files
// spread over many directories the window must end its batches at the
// directories it may hold, not at a count of files: past the descriptor
// limit every open would fail.
TEST_F(ParallelScanTest, ManyDirectoriesUnderFewDescriptorsGiveTheSameRecords) {
  for (int i = 0; i < 300; ++i) {
    write("d" + std::to_string(i) + "/f.md", "[doc->REQ-" + std::to_string(i) + "]\n");
    if (i % 10 == 0) write("d" + std::to_string(i) + "/sub/g.md", "[doc->REQ-SUB]\n");
  }
  const StageSet stages = builtin_stage_set();
  const ScanResult expected = scan_tree(repo_, {"."}, {}, stages, {});
  ASSERT_EQ(expected.hits.size(), 330u);
  ASSERT_EQ(expected.scan_errors, std::vector<ScanError>{});

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 40;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<ScanResult> got;
  for (unsigned jobs : {2u, 3u, MAX_SCAN_JOBS}) {
    got.push_back(scan_tree_parallel(repo_, {"."}, {}, stages, {}, jobs));
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const ScanResult& result : got) {
    EXPECT_EQ(result.hits, expected.hits);
    EXPECT_EQ(result.scan_errors, expected.scan_errors);
  }
}

// ---- Regression cases ----

// A file far larger than its neighbours is read last by one thread while
// the others run ahead; its records must still come in walk order.
TEST_F(ParallelScanTest, LargeFileAmongSmallOnesKeepsItsPlace) {
  write("a/0.md", "[doc->REQ-FIRST]\n");
  write("a/1.md", std::string(8 * 1024 * 1024, ' ') + "\n[doc->REQ-LARGE]\n");
  for (int i = 2; i < 40; ++i) write("a/" + std::to_string(i) + ".md", "[doc->REQ-SMALL]\n");
  const ScanResult expected = expect_same_for_any_jobs({"."}, {});
  EXPECT_EQ(expected.hits.size(), 40u);
}

}  // namespace
}  // namespace zandrel
