// Creating a file that must not exist yet, through a temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/file_contents.h"
#include "common/file_write.h"
#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::slurp;
using testing_support::TempRepo;

TEST(CreateFileAtomicallyTest, CreatesTheFileAndLeavesNothingElse) {
  TempRepo tmp;
  // The mask is fixed because it decides the mode: 0666 without 022 is 0644. It is restored before
  // the first assertion, since a failed ASSERT leaves the test at once and would pass the mask on
  // to later tests.
  const mode_t old_mask = ::umask(022);
  const auto written = create_file_atomically(tmp.base() / "zandrel.toml", "[policy]\n");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error().message;
  // The value is the number of bytes written: eight for "[policy]" and one for the line feed.
  EXPECT_EQ(written.value(), 9u);
  EXPECT_EQ(slurp(tmp.base() / "zandrel.toml"), "[policy]\n");
  struct stat st {};
  ASSERT_EQ(::stat((tmp.base() / "zandrel.toml").c_str(), &st), 0);
  // The mask 07777 drops the file type and keeps the set-ID and sticky bits, so a stray one would
  // fail the check.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(names_in(tmp.base()), std::vector<std::string>{"zandrel.toml"});
}

// Whatever already stands at the path stays exactly as it was.
TEST(CreateFileAtomicallyTest, AnythingAtThePathIsLeftAlone) {
  TempRepo tmp;
  tmp.file("file.toml", "mine\n");
  tmp.file("target.toml", "linked\n");
  fs::create_symlink(tmp.base() / "target.toml", tmp.base() / "link.toml");
  // An existence check that follows links would find nothing here, and an open that follows them
  // would create nowhere.toml. The link itself must count as occupying the path.
  fs::create_symlink(tmp.base() / "nowhere.toml", tmp.base() / "dangling.toml");
  tmp.dir("folder");
  const std::vector<std::string> before = names_in(tmp.base());
  for (const char* name : {"file.toml", "link.toml", "dangling.toml", "folder"}) {
    const fs::path path = tmp.base() / name;
    const auto written = create_file_atomically(path, "new\n");
    ASSERT_FALSE(written.ok()) << name;
    EXPECT_EQ(written.error().message,
              "cannot write to " + path.string() + ": File exists (os error 17)");
  }
  EXPECT_EQ(slurp(tmp.base() / "file.toml"), "mine\n");
  EXPECT_EQ(slurp(tmp.base() / "target.toml"), "linked\n");
  EXPECT_FALSE(fs::exists(tmp.base() / "nowhere.toml"));
  // The refused calls must not leave temporary files either.
  EXPECT_EQ(names_in(tmp.base()), before);
}

TEST(CreateFileAtomicallyTest, MissingDirectoryIsReported) {
  TempRepo tmp;
  const fs::path path = tmp.base() / "missing" / "zandrel.toml";
  const auto written = create_file_atomically(path, "x\n");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message,
            "cannot write to " + path.string() + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zandrel
