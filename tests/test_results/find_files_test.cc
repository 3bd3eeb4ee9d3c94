// Finding result files by name, directory and pattern.
#include <gtest/gtest.h>

#include <filesystem>

#include "manifest/temp_repo.h"
#include "zandrel/test_results.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRepo;

// Runs find_test_result_files on a real scratch tree. SetUp builds that tree afresh for each test,
// find looks up locations with the scratch directory as the base and turns the paths into relative
// names, and the table test compares those names with exact lists, so order is checked as well as
// choice. The other two tests call the function directly, because one needs a different base and
// the other expects errors, which find counts as test failures.
class FindTestResultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"out/a.xml", "out/sub/b.xml", "out/sub/deeper/c.xml", "out/notes.txt",
                             "out/B.xml", "reports/x-unit.xml", "reports/x-int.xml",
                             "reports/y-unit.xml", "top.xml", "odd[1].xml"}) {
      repo_.file(name, "<testsuite/>");
    }
    // A directory that exists but holds no file, so that the location "empty" fails for want of a
    // match and not for want of the directory.
    repo_.dir("empty/sub");
    fs::create_directory_symlink(repo_.base() / "out", repo_.base() / "reports/linked");
  }

  // The files found for `locations`, relative to the scratch directory.
  std::vector<std::string> find(const std::vector<std::string>& locations) {
    const auto found = find_test_result_files(repo_.base(), locations);
    EXPECT_TRUE(found.ok()) << found.error().message;
    std::vector<std::string> names;
    // EXPECT_TRUE does not stop the test, so this return keeps value() from being called on an
    // error.
    if (!found.ok()) return names;
    for (const fs::path& path : found.value()) {
      names.push_back(path.lexically_relative(repo_.base()).generic_string());
    }
    return names;
  }

  TempRepo repo_;
};

TEST_F(FindTestResultFilesTest, FilesDirectoriesAndPatterns) {
  struct Case {
    std::vector<std::string> locations;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      // A file is taken whatever its name; a directory gives its ".xml"
      // files at any depth, not through a link, sorted by their bytes.
      {{"out/notes.txt"}, {"out/notes.txt"}},
      {{"out"}, {"out/B.xml", "out/a.xml", "out/sub/b.xml", "out/sub/deeper/c.xml"}},
      {{"reports/*-unit.xml"}, {"reports/x-unit.xml", "reports/y-unit.xml"}},
      {{"reports/?-int.xml", "top.xml"}, {"reports/x-int.xml", "top.xml"}},
      {{"out/**/b.xml"}, {"out/sub/b.xml"}},
      {{"**/c.xml"}, {"out/sub/deeper/c.xml"}},
      {{"out/sub/*/c.xml"}, {"out/sub/deeper/c.xml"}},
      // A name that exists is taken as it is, even with pattern characters.
      {{"odd[1].xml"}, {"odd[1].xml"}},
      // Overlapping locations give each file once, in order.
      {{"top.xml", "out/sub", "./top.xml", "out/sub/b.xml"},
       {"out/sub/b.xml", "out/sub/deeper/c.xml", "top.xml"}},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.locations), c.found) << c.locations[0];
}

TEST_F(FindTestResultFilesTest, AbsoluteSpecsIgnoreTheBase) {
  const std::string dir = (repo_.base() / "reports").string();
  const auto found = find_test_result_files("/nonexistent", {dir + "/y-*.xml", dir + "/x-int.xml"});
  ASSERT_TRUE(found.ok()) << found.error().message;
  // The pattern for y-unit.xml was given first, yet x-int.xml leads: the result is sorted, not in
  // the order of the locations.
  EXPECT_EQ(found.value(), (std::vector<fs::path>{repo_.base() / "reports/x-int.xml",
                                                  repo_.base() / "reports/y-unit.xml"}));
}

TEST_F(FindTestResultFilesTest, SpecsThatFindNothingAreRefused) {
  struct Case {
    std::vector<std::string> locations;
    std::string message;
  };
  // One location without a match refuses the whole call, even beside top.xml, which exists. The
  // message quotes the location as it was given, without the base.
  const Case cases[] = {
      {{"top.xml", "missing.xml"}, "test results: no file matches 'missing.xml'"},
      {{"reports/*.json"}, "test results: no file matches 'reports/*.json'"},
      {{"nowhere/*.xml"}, "test results: no file matches 'nowhere/*.xml'"},
      {{"empty"}, "test results: no file matches 'empty'"},
      {{"reports/[x-unit.xml"}, "test results: malformed pattern 'reports/[x-unit.xml'"},
      {{"out/a**.xml"}, "test results: malformed pattern 'out/a**.xml'"},
  };
  for (const Case& c : cases) {
    const auto found = find_test_result_files(repo_.base(), c.locations);
    ASSERT_FALSE(found.ok()) << c.message;
    EXPECT_EQ(found.error().message, c.message);
  }
}

}  // namespace
}  // namespace zandrel
