// Reading result files from disk and joining them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "manifest/temp_repo.h"
#include "test_results/results_printer.h"
#include "zandrel/test_results.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;
namespace fs = std::filesystem;

TEST(ReadTestResultsTest, FilesJoinInOrderAndCasesKnowTheirFile) {
  TempRepo repo;
  const auto a =
      repo.file("a.xml", "<testsuite><testcase name='a1'/><testcase name='a2'/></testsuite>");
  const auto b = repo.file("b.xml", "<testsuites/>");
  const auto c =
      repo.file("c.xml", "<testsuite><testcase name='c1'><failure/></testcase></testsuite>");
  const auto results = read_test_results({c, b, a});
  ASSERT_TRUE(results.ok()) << results.error().message;
  EXPECT_EQ(results.value().files, (std::vector<std::string>{c.string(), b.string(), a.string()}));
  std::vector<std::pair<std::string, uint32_t>> cases;
  for (const TestCaseResult& r : results.value().cases) cases.emplace_back(r.name, r.result_file);
  EXPECT_EQ(cases,
            (std::vector<std::pair<std::string, uint32_t>>{{"c1", 0}, {"a1", 2}, {"a2", 2}}));
  EXPECT_EQ(results.value().cases[0].outcome, TestOutcome::Failed);
}

TEST(ReadTestResultsTest, NoFilesGiveNoCases) {
  const auto results = read_test_results({});
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(results.value(), TestResults{});
}

TEST(ReadTestResultsTest, TheFirstFileThatFailsNamesItself) {
  TempRepo repo;
  const auto good = repo.file("good.xml", "<testsuite/>");
  const auto bad = repo.file("bad.xml", "<testsuite>\n<testcase>");
  const auto html = repo.file("page.xml", "<html/>");
  const auto dir = repo.dir("dir.xml");
  const auto fifo = repo.base() / "fifo.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::filesystem::path> files;
    std::string message;
  };
  const Case cases[] = {
      {{good, bad, html}, "test results: " + bad.string() + ":2:11: no element found"},
      {{good, html, bad},
       "test results: " + html.string() + ": not a JUnit XML report (root element <html>)"},
      {{good, repo.base() / "missing.xml"},
       "test results: " + (repo.base() / "missing.xml").string() +
           ": No such file or directory (os error 2)"},
      {{dir}, "test results: " + dir.string() + ": Is a directory (os error 21)"},
      {{fifo}, "test results: " + fifo.string() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    const auto results = read_test_results(c.files);
    ASSERT_FALSE(results.ok()) << c.message;
    EXPECT_EQ(results.error().message, c.message);
  }
}

// A file is parsed as it is read, a piece at a time: whatever falls on the
// border of two pieces (a tag, a character of several bytes, a CDATA
// section, a character reference) reads as it does from the whole text.
TEST(ReadTestResultsTest, AFileOfManyPiecesReadsAsItsWholeText) {
  TempRepo repo;
  std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<testsuites><testsuite name='S'>\n";
  for (int i = 0; xml.size() < (size_t{900} << 10); ++i) {
    const std::string n = std::to_string(i);
    xml += "<testcase name='caf\xC3\xA9_" + n + "' classname='S' file='src/a_test.cc' line='" + n +
           "'><properties><property name='requirements' value='REQ-A-" + n + ",&#10;REQ-B-" + n +
           "'/></properties>";
    if (i % 3 == 0) xml += "<failure><![CDATA[\n  why " + n + " \xE2\x9C\x98]]></failure>";
    xml += "</testcase>\n";
  }
  xml += "</testsuite></testsuites>\n";
  const auto whole = parse_test_results(xml, "r.xml");
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  const auto read = read_test_results({repo.file("r.xml", xml)});
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_GT(read.value().cases.size(), 1000u);
  EXPECT_EQ(read.value().cases, whole.value().cases);

  // A fault far into the file is placed as in the whole text.
  const std::string broken =
      xml.substr(0, xml.size() / 2) + "<bad attr=1/>" + xml.substr(xml.size() / 2);
  const fs::path file = repo.file("broken.xml", broken);
  const auto refused = read_test_results({file});
  ASSERT_FALSE(refused.ok());
  const auto refused_whole = parse_test_results(broken, file.string());
  ASSERT_FALSE(refused_whole.ok());
  EXPECT_EQ(refused.error().message, refused_whole.error().message);
}

// A file past the input limit is refused before it is read; a sparse file
// makes one without writing it.
TEST(ReadTestResultsTest, AFileOfAGigabyteIsRefusedWhole) {
  TempRepo repo;
  const auto big = repo.file("big.xml", "<testsuite>");
  std::filesystem::resize_file(big, uint64_t{1} << 30);
  const auto results = read_test_results({big});
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error().message, "test results: " + big.string() + ": larger than 256 MiB");
}

}  // namespace
}  // namespace zandrel
