// Baselines built to exhaust the reader: deep nesting, a file past the size
// limit, and memory that runs out while a valid one is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "cli/cli_runner.h"
#include "cli/stream_runner.h"

namespace zandrel::testing {
namespace {

constexpr const char* MANIFEST =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\nrequired_stages = [\"doc\"]\n";

// Baselines whose reading once grew without bound: nesting is refused
// where it passes the limit, at once, and a file past the size limit
// before it is read. The sizes here are enough to show it; the reader's
// memory for a large valid baseline is measured in bench/.
TEST(HostileBaselineTest, BombsAreUsageErrors) {
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  repo.write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
  repo.write("opened.json", std::string(8 << 20, '['));
  repo.write("in-a-finding.json",
             "{\"schemaVersion\": 1, \"findings\": [{\"code\": \"x\", \"a\": " +
                 std::string(70, '[') + std::string(70, ']') + "}]}");
  repo.write("huge.json", "");
  ASSERT_EQ(::truncate((repo.root() / "huge.json").c_str(), off_t{257} << 20), 0);
  struct Case {
    std::string file;
    std::string err;
  };
  const Case cases[] = {
      {"deep.json", "zandrel check: baseline deep.json is nested more than 64 levels deep\n"},
      {"opened.json", "zandrel check: baseline opened.json is nested more than 64 levels deep\n"},
      {"in-a-finding.json",
       "zandrel check: baseline in-a-finding.json is nested more than 64 levels deep\n"},
      {"huge.json", "zandrel check: cannot read baseline huge.json: larger than 256 MiB\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_zandrel({"check", "--baseline", c.file}, "", repo.root());
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_EQ(r.err, c.err);
  }
}

// Memory that runs out is a clear exit 2, not an abort: here a baseline
// within the size limit that the command has no room to read.
TEST(HostileBaselineTest, RunningOutOfMemoryIsExitTwo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  TempRepo repo;
  repo.write("zandrel.toml", MANIFEST);
  repo.write("big.json", "");
  ASSERT_EQ(::truncate((repo.root() / "big.json").c_str(), off_t{200} << 20), 0);
  const RunResult r =
      run_zandrel_with({"check", "--baseline", "big.json"},
                       {.address_space_limit = uint64_t{128} << 20, .cwd = repo.root()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zandrel: out of memory\n");
}

}  // namespace
}  // namespace zandrel::testing
