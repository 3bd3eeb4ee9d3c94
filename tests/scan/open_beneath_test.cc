// Opening paths below a held directory: every component a name in the one
// before it, no link followed anywhere on the way, the same answers whether
// the kernel resolves the path or it is opened one component at a time.
#include "scan/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "scan/scratch_tree.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

class OpenBeneathTest : public testing_support::ScratchTree {
 protected:
  void SetUp() override {
    ScratchTree::SetUp();
    outside_ = repo_.string() + "-outside";
    fs::create_directories(outside_ / "b");
    std::ofstream(outside_ / "b" / "f.md") << "outside";
    std::ofstream(outside_ / "f.md") << "outside";
    write("a/b/f.md", "inside");
    write("a/plain.md", "inside");
    fs::create_directory_symlink(outside_, repo_ / "a" / "out");
    fs::create_directory_symlink("a", repo_ / "alias");  // to a directory inside
    fs::create_symlink("b/f.md", repo_ / "a" / "file-link.md");
    root_ = ::open(repo_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_, 0);
  }

  void TearDown() override {
    ::close(root_);
    fs::remove_all(outside_);
    ScratchTree::TearDown();
  }

  // The text of the file open at `fd`, which it closes.
  static std::string read_all(int fd) {
    std::string text;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    ::close(fd);
    return text;
  }

  fs::path outside_;
  int root_ = -1;
};

constexpr Resolution RESOLUTIONS[] = {Resolution::KERNEL_FIRST, Resolution::COMPONENTS};

TEST_F(OpenBeneathTest, PathsWithNoLinkOpen) {
  const std::string paths[] = {"a/b/f.md", "a//b/./f.md", "./a/plain.md", "a/plain.md"};
  for (const Resolution resolution : RESOLUTIONS) {
    for (const std::string& path : paths) {
      const Result<int, OsError> fd = open_beneath(root_, path, O_RDONLY, resolution);
      ASSERT_TRUE(fd.ok()) << path << ": errno " << fd.error().code;
      EXPECT_EQ(read_all(fd.value()), "inside") << path;
    }
    // A directory, to open names in.
    const Result<int, OsError> dir = open_beneath(root_, "a/b", SEARCH_DIRECTORY, resolution);
    ASSERT_TRUE(dir.ok());
    const int file = ::openat(dir.value(), "f.md", O_RDONLY | O_CLOEXEC);
    ::close(dir.value());
    ASSERT_GE(file, 0);
    EXPECT_EQ(read_all(file), "inside");
  }
}

// [unit->ZR-WALK-LINK-001]
TEST_F(OpenBeneathTest, LinksAndEscapesAreRefused) {
  struct Case {
    std::string path;
    int flags;
    int err;
  };
  const Case cases[] = {
      {"a/out/f.md", O_RDONLY, ELOOP},          // a link to outside on the way
      {"a/out/b/f.md", O_RDONLY, ELOOP},        // and further below it
      {"a/out", SEARCH_DIRECTORY, ELOOP},       // the link itself, as a directory
      {"alias/b/f.md", O_RDONLY, ELOOP},        // a first component to inside
      {"a/file-link.md", O_RDONLY, ELOOP},      // a last component to a file
      {"a/plain.md/f.md", O_RDONLY, ENOTDIR},   // a file on the way
      {"a/b/f.md", SEARCH_DIRECTORY, ENOTDIR},  // a file as a directory
      {"a/gone/f.md", O_RDONLY, ENOENT},
      {"a/../a/plain.md", O_RDONLY, EXDEV},  // ".." never, even staying below
      {"../" + outside_.filename().string() + "/f.md", O_RDONLY, EXDEV},
  };
  for (const Resolution resolution : RESOLUTIONS) {
    for (const Case& c : cases) {
      const Result<int, OsError> fd = open_beneath(root_, c.path, c.flags, resolution);
      if (fd.ok()) {
        ADD_FAILURE() << c.path << " opened, reading " << read_all(fd.value());
        continue;
      }
      EXPECT_EQ(fd.error().code, c.err) << c.path;
    }
  }
}

TEST_F(OpenBeneathTest, NoDescriptorIsLeftOpenOnTheWay) {
  const int before = ::dup(0);
  ::close(before);
  for (int k = 0; k < 100; ++k) {
    const Result<int, OsError> failed =
        open_beneath(root_, "a/b/gone.md", O_RDONLY, Resolution::COMPONENTS);
    EXPECT_FALSE(failed.ok());
    const Result<int, OsError> opened =
        open_beneath(root_, "a/b/f.md", O_RDONLY, Resolution::COMPONENTS);
    ASSERT_TRUE(opened.ok());
    ::close(opened.value());
  }
  const int after = ::dup(0);
  ::close(after);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace zandrel
