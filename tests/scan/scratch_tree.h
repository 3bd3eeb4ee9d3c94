// A scratch tree for scan tests: files written into a fresh temporary
// directory, directories made unreadable, and directory chains deeper than
// any path may be, all undone afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::testing_support {

class ScratchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / "zandrel-scan-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    repo_ = pattern;
  }

  void TearDown() override {
    // Give back permissions taken away by a test so that cleanup can enter.
    for (const std::filesystem::path& locked : locked_) {
      std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    }
    if (!chain_file_.empty()) remove_chain();
    std::filesystem::remove_all(repo_);
  }

  void write(const std::filesystem::path& relative, std::string_view content) {
    const std::filesystem::path path = repo_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // Takes every permission away from `relative` until the test ends.
  void lock(const std::filesystem::path& relative) {
    std::filesystem::permissions(repo_ / relative, std::filesystem::perms::none);
    locked_.push_back(repo_ / relative);
  }

  // Builds a chain of `depth` directories named "d" with the file `file`
  // holding `text` at the bottom. Paths this deep exceed PATH_MAX, so
  // everything goes through descriptors, one level at a time.
  void make_chain(int depth, std::string_view file, std::string_view text) {
    int fd = ::open(repo_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    chain_file_ = file;
    for (int level = 0; level < depth; ++level) {
      ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
      const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(child, 0);
      fd = child;
    }
    const int out = ::openat(fd, chain_file_.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(out);
    ::close(fd);
  }

  // Removes the chain by repeatedly lifting its second level to the top,
  // which keeps every path short.
  void remove_chain() {
    const int fd = ::open(repo_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    while (::renameat(fd, "d/d", fd, "lifted") == 0) {
      ASSERT_EQ(::unlinkat(fd, "d", AT_REMOVEDIR), 0);
      ASSERT_EQ(::renameat(fd, "lifted", fd, "d"), 0);
    }
    ::unlinkat(fd, ("d/" + chain_file_).c_str(), 0);
    ::unlinkat(fd, "d", AT_REMOVEDIR);
    ::close(fd);
    chain_file_.clear();
  }

  std::filesystem::path repo_;

 private:
  std::vector<std::filesystem::path> locked_;
  std::string chain_file_;  // the file at the bottom of a chain, or ""
};

}  // namespace zandrel::testing_support
