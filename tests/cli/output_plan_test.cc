// plan_outputs, called directly: the --output requests of `zandrel check`,
// checked before anything is scanned.
#include "cli/output_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"

namespace zandrel::cli {
namespace {

using testing_support::TempRepo;

// Calls plan_outputs with lists of FORMAT=PATH requests and checks either the planned files or the
// exact text of the refusal. The second argument pairs each file the command reads with the words
// a message uses for it. Refusals are kept in the table BAD, whose texts hold a placeholder;
// RefusesBadRequests creates a new directory for each row and has with_dir put its path into
// requests and message alike.
TEST(PlanOutputsTest, KeepsTheRequestsInOrder) {
  TempRepo scratch;
  const std::string dir = scratch.dir("out").string();
  const Result<std::vector<OutputFile>, UsageError> planned =
      plan_outputs({"sarif=" + dir + "/a.sarif", "json=" + dir + "/b=c.json"}, {});
  ASSERT_TRUE(planned.ok()) << planned.error().message;
  ASSERT_EQ(planned.value().size(), 2u);
  EXPECT_EQ(planned.value()[0].format->name, "sarif");
  EXPECT_EQ(planned.value()[0].path, dir + "/a.sarif");
  // The first "=" ends the format; the path may hold more.
  EXPECT_EQ(planned.value()[1].format->name, "json");
  EXPECT_EQ(planned.value()[1].path, dir + "/b=c.json");
}

TEST(PlanOutputsTest, NoRequestIsNoOutput) {
  const Result<std::vector<OutputFile>, UsageError> planned = plan_outputs({}, {});
  ASSERT_TRUE(planned.ok());
  EXPECT_TRUE(planned.value().empty());
}

struct BadCase {
  std::vector<std::string> requests;  // "{dir}" stands for a writable directory
  const char* message;                // likewise
};

// Where a row has a good request before the bad one, the message must name the bad one.
// "{dir}/./r.json" after "{dir}/r.json" shows that two spellings of one path count as the same
// file, and "JSON" that format names are case-sensitive.
const BadCase BAD[] = {
    {{"json"}, "--output 'json' is not FORMAT=PATH"},
    {{"=x.json"}, "--output '=x.json' is not FORMAT=PATH"},
    {{"json="}, "--output 'json=' is not FORMAT=PATH"},
    {{"yaml={dir}/r.yaml"},
     "--output 'yaml={dir}/r.yaml': unknown format 'yaml' (expected text, json, sarif, github, "
     "junit, markdown, html)"},
    {{"JSON={dir}/r.json"},
     "--output 'JSON={dir}/r.json': unknown format 'JSON' (expected text, json, sarif, github, "
     "junit, markdown, html)"},
    {{"json={dir}/r.json", "sarif={dir}/./r.json"},
     "--output 'sarif={dir}/./r.json' writes the same file as an earlier --output"},
    {{"json={dir}/zandrel.toml"},
     "--output 'json={dir}/zandrel.toml' would overwrite {dir}/zandrel.toml, the manifest this "
     "command reads"},
    // "-" is no file: standard output carries the --format report alone.
    {{"json=-"},
     "--output 'json=-' names no file: standard output carries the --format report (use "
     "--format json to have this one there)"},
    {{"html={dir}/r.html", "sarif=-"},
     "--output 'sarif=-' names no file: standard output carries the --format report (use "
     "--format sarif to have this one there)"},
    // The first bad request is the one reported.
    {{"json", "yaml=x"}, "--output 'json' is not FORMAT=PATH"},
};

std::string with_dir(std::string text, const std::string& dir) {
  for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir);
    // The search goes on behind the inserted path, so a path that itself held the placeholder
    // could not keep the loop running forever.
    at += dir.size();
  }
  return text;
}

TEST(PlanOutputsTest, RefusesBadRequests) {
  for (const BadCase& c : BAD) {
    TempRepo scratch;
    const std::string dir = scratch.dir("repo").string();
    // The manifest really exists on disk, empty, before the requests are planned; its path is also
    // the one passed as an input below.
    scratch.file("repo/zandrel.toml", "");
    std::vector<std::string> requests;
    for (const std::string& request : c.requests) requests.push_back(with_dir(request, dir));
    // Names the row in any failure that follows. Taking the last request means a row needs at
    // least one.
    SCOPED_TRACE(requests.back());
    const Result<std::vector<OutputFile>, UsageError> planned =
        plan_outputs(requests, {{dir + "/zandrel.toml", "the manifest"}});
    // The error is read on the next line, which needs a failed result, so a plan that succeeds
    // ends the test here.
    ASSERT_FALSE(planned.ok());
    EXPECT_EQ(planned.error().message, with_dir(c.message, dir));
  }
}

}  // namespace
}  // namespace zandrel::cli
