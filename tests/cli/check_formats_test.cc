// End-to-end runs of `zandrel check --format sarif|github`: the lines of
// zandrel.toml reach the anchors, and the exit status follows the findings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

// REQ-A-001 declared at line 3 without its implementation (should), and a
// tag in a file whose name needs encoding naming an undeclared id.
void write_repo(const TempRepo& repo) {
  repo.write("zandrel.toml",
             "# requirements of the example\n"
             "\n"
             "[[requirements]]\n"
             "id = \"REQ-A-001\"\n"
             "priority = \"should\"\n"
             "required_stages = [\"doc\", \"impl\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  repo.write("src/gh ost,1.rs", "\n// [impl->REQ-Z-999]\n");
}

TEST(CheckFormatsCommandTest, GithubAnnotatesTheDeclarationAndTheTag) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "github"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  // Paths come out relative to the root although --root is given in full. The error stands before
  // the warning here, the reverse of the order in the sarif log.
  EXPECT_EQ(r.out,
            "::error file=src/gh ost%2C1.rs,line=2,title=undeclared_id REQ-Z-999::"
            "Tag references an ID not declared in the manifest\n"
            "::warning file=zandrel.toml,line=3,title=missing_stage REQ-A-001 stage=impl::"
            "Requirement is missing implementation evidence\n"
            "1 requirement(s), 0 complete, 1 incomplete, 2 finding(s)\n");
}

TEST(CheckFormatsCommandTest, SarifAnchorsAndExitStatus) {
  TempRepo repo;
  write_repo(repo);
  const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", "sarif"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const nlohmann::json log = nlohmann::json::parse(r.out);
  // The expected version is asked of the command itself, so a new release number needs no change
  // here.
  const std::string version_line = run_zandrel({"--version"}).out;  // "zandrel X.Y.Z\n"
  EXPECT_EQ("zandrel " + log["runs"][0]["tool"]["driver"]["version"].get<std::string>() + "\n",
            version_line);
  // Each result is flattened to "level uri:line", so one comparison covers severity, place, order
  // and the number of results.
  std::vector<std::string> anchors;
  for (const nlohmann::json& result : log["runs"][0]["results"]) {
    const nlohmann::json& location = result["locations"][0]["physicalLocation"];
    anchors.push_back(result["level"].get<std::string>() + " " +
                      location["artifactLocation"]["uri"].get<std::string>() + ":" +
                      std::to_string(location["region"]["startLine"].get<uint64_t>()));
  }
  EXPECT_EQ(anchors,
            (std::vector<std::string>{"warning zandrel.toml:3", "error src/gh%20ost,1.rs:2"}));
}

TEST(CheckFormatsCommandTest, CleanRepositoryExitsZero) {
  TempRepo repo;
  repo.write("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"doc\"]\n");
  repo.write("a.md", "[doc->REQ-A-001]\n");
  // The one required stage, doc, is tagged in a.md, so there is nothing to find in either format.
  for (const std::string format : {"sarif", "github"}) {
    const RunResult r = run_zandrel({"check", "--root", repo.root().string(), "--format", format});
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_EQ(r.err, "") << format;
  }
}

}  // namespace
}  // namespace zandrel::testing
