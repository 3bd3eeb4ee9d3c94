// A manifest that someone other than the user may have put above the
// working directory: the upward search stops at it instead of using it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* MANIFEST =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Alpha\"\nrequired_stages = [\"doc\"]\n";

// A user other than the one running the tests ("nobody" on most systems).
constexpr uid_t OTHER_UID = 65534;

// How a manifest in the directory "shared", above the working directory
// "shared/work", is set up.
struct Planted {
  std::string name;
  mode_t directory_mode = 0755;
  bool foreign_file = false;  // zandrel.toml belongs to OTHER_UID
  bool foreign_link = false;  // zandrel.toml is our link to a file of OTHER_UID
};

void plant(const TempRepo& repo, const Planted& planted) {
  const fs::path shared = repo.root() / "shared";
  repo.write("shared/work/.keep", "");
  if (planted.foreign_link) {
    repo.write("theirs.toml", MANIFEST);
    ASSERT_EQ(::chown((repo.root() / "theirs.toml").c_str(), OTHER_UID, OTHER_UID), 0);
    fs::create_symlink(repo.root() / "theirs.toml", shared / "zandrel.toml");
  } else {
    repo.write("shared/zandrel.toml", MANIFEST);
  }
  if (planted.foreign_file) {
    ASSERT_EQ(::chown((shared / "zandrel.toml").c_str(), OTHER_UID, OTHER_UID), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), planted.directory_mode), 0);
}

// The upward search stops at a manifest that someone else could have put
// above the working directory: one owned by another user, or in a
// directory others may write to (a shared /tmp). The manifest of the
// working directory itself, and any named with --root, is the user's
// choice and is used.
// [unit->ZR-MANIFEST-PLANTED-001]
TEST(PlantedManifestTest, ManifestAboveFromSomeoneElseIsRefused) {
  const bool root = ::geteuid() == 0;
  const auto refusal = [](const fs::path& shared, const std::string& reason) {
    return "manifest_error: refusing " + (shared / "zandrel.toml").string() +
           ", found above the current directory: " + reason + "; if you trust it, pass --root " +
           shared.string() + "\n";
  };
  struct Case {
    Planted planted;
    bool needs_root;
    std::string reason;  // empty: used
  };
  const Case cases[] = {
      {{.name = "world-writable directory", .directory_mode = 0777},
       false,
       "any user may write to "},
      {{.name = "sticky world-writable directory", .directory_mode = 01777},
       false,
       "any user may write to "},
      {{.name = "file of another user", .foreign_file = true},
       true,
       "it belongs to uid 65534, neither you nor root"},
      {{.name = "link to a file of another user", .foreign_link = true},
       true,
       "it leads to THEIRS, which belongs to uid 65534, neither you nor root"},
      {{.name = "own file, own directory"}, false, ""},
      {{.name = "group-writable directory", .directory_mode = 0775}, false, ""},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root) continue;  // only root can give a file away
    TempRepo repo;
    plant(repo, c.planted);
    const fs::path shared = fs::canonical(repo.root() / "shared");
    const RunResult r = run_zandrel({"check"}, "", shared / "work");
    if (c.reason.empty()) {
      EXPECT_EQ(r.status, 1) << c.planted.name << "\n" << r.err;  // a finding
      EXPECT_EQ(r.err, "") << c.planted.name;
    } else {
      std::string reason = c.reason;
      if (reason.ends_with("to ")) reason += shared.string();
      if (const size_t at = reason.find("THEIRS"); at != std::string::npos) {
        reason.replace(at, 6, fs::canonical(repo.root() / "theirs.toml").string());
      }
      EXPECT_EQ(r.status, 2) << c.planted.name;
      EXPECT_EQ(r.out, "") << c.planted.name;
      EXPECT_EQ(r.err, refusal(shared, reason)) << c.planted.name;
    }
    // --root says whose manifest it is.
    const RunResult named = run_zandrel({"check", "--root", shared.string()}, "", shared / "work");
    EXPECT_EQ(named.status, 1) << c.planted.name << "\n" << named.err;
  }
}

TEST(PlantedManifestTest, EveryCommandThatSearchesRefusesIt) {
  TempRepo repo;
  plant(repo, {.name = "world-writable directory", .directory_mode = 01777});
  const fs::path shared = fs::canonical(repo.root() / "shared");
  const std::string message = "manifest_error: refusing " + (shared / "zandrel.toml").string() +
                              ", found above the current directory: any user may write to " +
                              shared.string() + "; if you trust it, pass --root " +
                              shared.string() + "\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check"}, {"lint"}, {"review"}, {"diff", "--diff-file", "-"}}) {
    const RunResult r = run_zandrel(args, "", shared / "work");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, message) << args[0];
  }
  // In the directory itself, it is the user's own choice.
  EXPECT_EQ(run_zandrel({"check"}, "", shared).status, 1);
}

}  // namespace
}  // namespace zandrel::testing
