// The scan against a tree that changes under it: a thread keeps swapping a
// directory for a symbolic link to a directory outside the tree, and back,
// while the tree is scanned, at shallow and deep levels, on one thread and
// on several. No scan may ever read a file outside the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "scan/parallel_scan.h"
#include "scan/scratch_tree.h"
#include "scan/walk.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// Files in the swapped directory, and of the same names outside: each is a
// chance for a scan to open a file through the link.
constexpr int FILES_IN_SWAPPED = 16;

// Scans per case: a walk that follows the link below some depth leaked in a
// fifth to a third of the scans of every case at that depth.
constexpr int SCANS_PER_CASE = 100;

class LinkSwapTest : public testing_support::ScratchTree {
 protected:
  void SetUp() override {
    ScratchTree::SetUp();
    outside_ = repo_.string() + "-outside";
    fs::create_directories(outside_);
    for (int i = 0; i < FILES_IN_SWAPPED; ++i) {
      std::ofstream(outside_ / file_name(i)) << "[doc->REQ-OUTSIDE]\n";
    }
  }

  void TearDown() override {
    fs::remove_all(outside_);
    ScratchTree::TearDown();
  }

  static std::string file_name(int i) { return "f" + std::to_string(i) + ".md"; }

  fs::path outside_;
};

// While `swapped` is swapped for a link to outside and back over and over,
// scans the tree SCANS_PER_CASE times with `jobs` threads. Returns how many
// scans read a file outside, and how many missed `kept`, a file beside the
// swapped directory that every scan must find.
struct SwapRun {
  int leaked = 0;
  int missed_kept = 0;
};

SwapRun scan_while_swapping(const fs::path& repo, const fs::path& swapped, const fs::path& outside,
                            const std::string& kept, unsigned jobs) {
  const std::string directory = swapped.string();
  const std::string away = directory + "-away";
  const std::string target = outside.string();
  std::atomic<bool> stop{false};
  // The swapper sleeps a little in each state, so that its wake-ups break
  // into a scan at any point even when both threads share one core.
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      ::rename(directory.c_str(), away.c_str());
      ::symlink(target.c_str(), directory.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      ::unlink(directory.c_str());
      ::rename(away.c_str(), directory.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  SwapRun run;
  const StageSet stages = builtin_stage_set();
  for (int scan = 0; scan < SCANS_PER_CASE; ++scan) {
    const ScanResult result = scan_tree_parallel(repo, {"."}, {}, stages, {}, jobs);
    bool leaked = false;
    bool found_kept = false;
    for (const TagHit& hit : result.hits) {
      if (hit.id == "REQ-OUTSIDE") leaked = true;
      if (hit.path == kept) found_kept = true;
    }
    run.leaked += leaked ? 1 : 0;
    run.missed_kept += found_kept ? 0 : 1;
  }
  stop = true;
  swapper.join();
  return run;
}

// [unit->ZR-WALK-LINK-001]
TEST_F(LinkSwapTest, DirectorySwappedForALinkDuringTheScanIsNeverFollowed) {
  struct Case {
    int depth;  // of the swapped directory below the scan root, at least 2
    unsigned jobs;
  };
  // Around the depth to which the walk keeps every directory open, and well
  // below it, where directories are reached from an ancestor.
  const Case cases[] = {{2, 1}, {33, 1}, {40, 1}, {2, 2}, {33, 2}, {40, 2}};
  for (const Case& c : cases) {
    fs::path parent = "d";
    for (int level = 2; level < c.depth; ++level) parent /= "d";
    const fs::path swapped = parent / "s";
    for (int i = 0; i < FILES_IN_SWAPPED; ++i) {
      write(swapped / file_name(i), "[doc->REQ-INSIDE]\n");
    }
    write(parent / "kept.md", "[doc->REQ-KEPT]\n");

    const SwapRun run = scan_while_swapping(repo_, repo_ / swapped, outside_,
                                            (parent / "kept.md").string(), c.jobs);
    EXPECT_EQ(run.leaked, 0) << "depth " << c.depth << ", jobs " << c.jobs;
    EXPECT_EQ(run.missed_kept, 0) << "depth " << c.depth << ", jobs " << c.jobs;
    fs::remove_all(repo_ / "d");
  }
}

// The walker stopped below a directory with two subdirectories, which is
// then swapped for a link to outside: coming back for the second
// subdirectory, a walk that no longer holds the directory's descriptor
// (deep down) must not go through the link; one that holds it (near the
// top) goes on in the directory it listed, now under another name.
TEST_F(LinkSwapTest, DirectorySwappedWhileTheWalkIsBelowItIsNeverFollowed) {
  fs::create_directories(outside_ / "a");
  fs::create_directories(outside_ / "b");
  std::ofstream(outside_ / "a" / "f.md") << "[doc->REQ-OUTSIDE]\n";
  std::ofstream(outside_ / "b" / "f.md") << "[doc->REQ-OUTSIDE]\n";
  struct Case {
    int depth;     // of the swapped directory below the walk path, at least 2
    bool cut_off;  // the rest of the swapped directory is not reached
  };
  // The walk keeps the descriptors of the directories down to depth 31.
  const Case cases[] = {{3, false}, {31, false}, {32, true}, {40, true}};
  for (const Case& c : cases) {
    fs::path swapped;
    for (int level = 1; level < c.depth; ++level) swapped /= "d";
    swapped /= "p";
    write(swapped / "a" / "f.md", "[doc->REQ-A]\n");
    write(swapped / "b" / "f.md", "[doc->REQ-B]\n");

    TreeWalker walker(repo_, ".");
    std::vector<std::string> files;
    std::vector<ScanError> errors;
    while (std::optional<WalkEvent> event = walker.next()) {
      if (const ScanError* error = std::get_if<ScanError>(&*event)) {
        errors.push_back(*error);
        continue;
      }
      files.push_back(walker.current_relative_path());
      if (files.size() == 1) {
        fs::rename(repo_ / swapped, repo_ / "moved");
        fs::create_directory_symlink(outside_, repo_ / swapped);
      }
    }
    ASSERT_FALSE(files.empty()) << c.depth;
    const std::string first = files.front();
    const std::string second = first == (swapped / "a" / "f.md").string() ? "b/f.md" : "a/f.md";
    if (c.cut_off) {
      EXPECT_EQ(files, std::vector<std::string>{first}) << c.depth;
      EXPECT_EQ(
          errors,
          (std::vector<ScanError>{
              {swapped.string(), "IO error for operation on " + (repo_ / "." / swapped).string() +
                                     ": Too many levels of symbolic links (os error "
                                     "40)"}}))
          << c.depth;
    } else {
      EXPECT_EQ(files, (std::vector<std::string>{first, (swapped / second).string()})) << c.depth;
      EXPECT_EQ(errors, std::vector<ScanError>{}) << c.depth;
    }
    fs::remove_all(repo_ / "moved");
    fs::remove_all(repo_ / "d");  // the link with it, not followed
  }
}

}  // namespace
}  // namespace zandrel
