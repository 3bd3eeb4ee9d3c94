// End-to-end runs of `zandrel ack` and of `check` with a lock: the lock's
// bytes, what ack refuses, and the suspect evidence a rewording raises
// until it is acknowledged.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli_runner.h"

namespace zandrel::testing {
namespace {

constexpr const char* REQ_A =
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Users sign in with their email address\"\n"
    "required_stages = [\"impl\", \"unit\"]\n";
constexpr const char* REQ_B =
    "[[requirements]]\nid = \"REQ-B-002\"\ntitle = \"Sessions expire after thirty minutes\"\n"
    "priority = \"should\"\nrequired_stages = [\"impl\"]\n";

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// REQ-A-001 tagged in src/a.c (impl) and tests/a_test.c (unit), REQ-B-002
// in src/b.c (impl).
void write_repo(const TempRepo& repo, const std::string& manifest) {
  repo.write("zandrel.toml", manifest);
  repo.write("src/a.c", "// [impl->REQ-A-001]\nint a;\n// [impl->REQ-A-001]\n");
  repo.write("tests/a_test.c", "// [unit->REQ-A-001]\n");
  repo.write("src/b.c", "// [impl->REQ-B-002]\n");
}

RunResult zandrel_in(const TempRepo& repo, std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"--root", repo.root().string()});
  return run_zandrel(args);
}

// [unit->ZR-ACK-001]
TEST(AckCommandTest, AllWritesASortedLockThatReorderingTheManifestKeeps) {
  TempRepo repo;
  write_repo(repo, std::string(REQ_B) + REQ_A);
  const RunResult r = zandrel_in(repo, {"ack", "--all"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string lock_name = (repo.root() / "zandrel.lock").string();
  EXPECT_EQ(r.out,
            "REQ-A-001: not in the lock; 2 evidence site(s)\n"
            "REQ-B-002: not in the lock; 1 evidence site(s)\n"
            "wrote " +
                lock_name + ": 2 requirement(s) changed, 2 acknowledged\n");
  const std::string lock = read(repo.root() / "zandrel.lock");
  // printf 'REQ-A-001\nUsers sign in with their email address\n\n' | sha256sum
  // printf 'REQ-B-002\nSessions expire after thirty minutes\n\n' | sha256sum
  EXPECT_EQ(lock,
            "# zandrel.lock: each requirement's wording (its fingerprint) and the evidence\n"
            "# sites confirmed for it, as last acknowledged with `zandrel ack`.\n"
            "# Written by zandrel; commit it, and do not edit it by hand.\n"
            "version = 1\n"
            "\n"
            "[requirements.\"REQ-A-001\"]\n"
            "fingerprint = \"b276e7e92e22f700706c93a05d122c1ab04f242061c31a49878e3aaf510f9f30\"\n"
            "evidence = [\n"
            "  { path = \"src/a.c\", stage = \"impl\" },\n"
            "  { path = \"tests/a_test.c\", stage = \"unit\" },\n"
            "]\n"
            "\n"
            "[requirements.\"REQ-B-002\"]\n"
            "fingerprint = \"120a9b8bc8254de151e0f27c7de394905757282752fe3110546a482e2865bcaf\"\n"
            "evidence = [\n"
            "  { path = \"src/b.c\", stage = \"impl\" },\n"
            "]\n");
  EXPECT_EQ(read(repo.root() / "zandrel.toml"), std::string(REQ_B) + REQ_A);

  // Acknowledging again changes nothing and writes nothing.
  const RunResult again = zandrel_in(repo, {"ack", "--all"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, lock_name + " is up to date\n");

  // The manifest in the other order, in a fresh repository: the same bytes.
  TempRepo other;
  write_repo(other, std::string(REQ_A) + REQ_B);
  ASSERT_EQ(zandrel_in(other, {"ack", "--all"}).status, 0);
  EXPECT_EQ(read(other.root() / "zandrel.lock"), lock);
}

TEST(AckCommandTest, RefusesWhatItCannotDo) {
  TempRepo repo;
  write_repo(repo, std::string(REQ_A) + REQ_B);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"ack"},
       "zandrel ack: name the requirements to acknowledge, or give --all for every one "
       "(--dry-run alone lists what --all would change)\n"},
      {{"ack", "--all", "REQ-A-001"}, "zandrel ack: give requirement ids or --all, not both\n"},
      {{"ack", "REQ-A-01"},
       "zandrel ack: unknown requirement 'REQ-A-01'; did you mean 'REQ-A-001'?\n"},
      {{"ack", "REQ-A-001", "NOTHING-LIKE-IT"},
       "zandrel ack: unknown requirement 'NOTHING-LIKE-IT'\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = zandrel_in(repo, c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(repo.root() / "zandrel.lock"));
  }
  repo.write("zandrel.lock", "version = 1\n[requirements.\"REQ-A-001\"]\nfingerprint = \"x\"\n");
  for (const std::string command : {"ack", "check", "review"}) {
    std::vector<std::string> args{command};
    if (command == "ack") args.push_back("--all");
    const RunResult r = zandrel_in(repo, args);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_EQ(r.err, "zandrel " + command + ": " + (repo.root() / "zandrel.lock").string() +
                         ":3: fingerprint of 'REQ-A-001' is not 64 lowercase hexadecimal digits\n");
  }
}

// A path is the repository's text: what ack lists escapes it for the
// terminal.
TEST(AckCommandTest, ListedPathsAreEscaped) {
  TempRepo repo;
  write_repo(repo, REQ_A);
  ASSERT_EQ(zandrel_in(repo, {"ack", "--all"}).status, 0);
  repo.write("src/\x1b[31mred.c", "// [impl->REQ-A-001]\n");
  const RunResult dry = zandrel_in(repo, {"ack", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "REQ-A-001: evidence +src/\\x1b[31mred.c (impl)\n"
            "dry run: 1 requirement(s) would change; nothing was written\n");
}

TEST(AckCommandTest, NamedIdsReplaceOnlyTheirEntriesAndDryRunWritesNothing) {
  TempRepo repo;
  write_repo(repo, std::string(REQ_A) + REQ_B);
  const std::string lock_name = (repo.root() / "zandrel.lock").string();

  const RunResult dry = zandrel_in(repo, {"ack", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "REQ-A-001: not in the lock; 2 evidence site(s)\n"
            "REQ-B-002: not in the lock; 1 evidence site(s)\n"
            "dry run: 2 requirement(s) would change; nothing was written\n");
  EXPECT_FALSE(std::filesystem::exists(repo.root() / "zandrel.lock"));

  ASSERT_EQ(zandrel_in(repo, {"ack", "REQ-B-002"}).status, 0);
  const std::string only_b = read(repo.root() / "zandrel.lock");
  EXPECT_EQ(only_b.find("REQ-A-001"), std::string::npos) << only_b;

  // Reword B, move A's unit tag: acknowledging A alone keeps B's old entry.
  repo.write("zandrel.toml", std::string(REQ_A) +
                                 "[[requirements]]\nid = \"REQ-B-002\"\ntitle = \"Sessions "
                                 "expire after ten minutes\"\nrequired_stages = [\"impl\"]\n");
  const RunResult named_dry = zandrel_in(repo, {"ack", "REQ-A-001", "--dry-run"});
  EXPECT_EQ(named_dry.out,
            "REQ-A-001: not in the lock; 2 evidence site(s)\n"
            "dry run: 1 requirement(s) would change; nothing was written\n");
  ASSERT_EQ(zandrel_in(repo, {"ack", "REQ-A-001"}).status, 0);
  const std::string both = read(repo.root() / "zandrel.lock");
  EXPECT_NE(both.find(only_b.substr(only_b.find("[requirements.\"REQ-B-002\"]"))),
            std::string::npos)
      << both;

  std::filesystem::remove(repo.root() / "tests/a_test.c");
  repo.write("tests/login_test.c", "// [unit->REQ-A-001]\n");
  const RunResult all_dry = zandrel_in(repo, {"ack", "--dry-run"});
  EXPECT_EQ(all_dry.out,
            "REQ-A-001: evidence +tests/login_test.c (unit), -tests/a_test.c (unit)\n"
            "REQ-B-002: reworded; 1 evidence site(s)\n"
            "dry run: 2 requirement(s) would change; nothing was written\n");
  EXPECT_EQ(read(repo.root() / "zandrel.lock"), both);

  // --all drops what the manifest no longer declares.
  repo.write("zandrel.toml", REQ_A);
  const RunResult dropped = zandrel_in(repo, {"ack", "--all"});
  EXPECT_EQ(dropped.out,
            "REQ-A-001: evidence +tests/login_test.c (unit), -tests/a_test.c (unit)\n"
            "REQ-B-002: no longer declared; its entry leaves the lock\n"
            "wrote " +
                lock_name + ": 2 requirement(s) changed, 1 acknowledged\n");
}

TEST(CheckWithLockTest, ARewordingFailsUntilAcknowledged) {
  TempRepo repo;
  write_repo(repo, std::string(REQ_A) + REQ_B);
  ASSERT_EQ(zandrel_in(repo, {"ack", "--all"}).status, 0);
  const RunResult clean = zandrel_in(repo, {"check"});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  EXPECT_EQ(clean.err, "");

  const std::string reworded =
      std::string(REQ_A).replace(std::string(REQ_A).find("their email address"), 19,
                                 "a verified email address") +
      REQ_B;
  repo.write("zandrel.toml", reworded);
  const RunResult suspect = zandrel_in(repo, {"check", "--format", "json"});
  EXPECT_EQ(suspect.status, 1);
  EXPECT_NE(suspect.out.find("\"incompleteCount\": 1"), std::string::npos) << suspect.out;
  EXPECT_NE(suspect.out.find("\"code\": \"suspect_evidence\",\n      \"severity\": \"must\",\n"
                             "      \"requirementId\": \"REQ-A-001\",\n      \"stage\": \"unit\",\n"
                             "      \"path\": \"tests/a_test.c\",\n      \"line\": 1,\n"),
            std::string::npos)
      << suspect.out;

  // Warned about only: the findings stay, the requirement is complete.
  repo.write("zandrel.toml", "[policy]\nsuspect = \"warn\"\n" + reworded);
  const RunResult warned = zandrel_in(repo, {"check"});
  EXPECT_EQ(warned.status, 1);
  EXPECT_NE(warned.out.find("2 requirement(s), 2 complete, 0 incomplete, 2 finding(s)"),
            std::string::npos)
      << warned.out;

  repo.write("zandrel.toml", reworded);
  ASSERT_EQ(zandrel_in(repo, {"ack", "REQ-A-001"}).status, 0);
  const RunResult confirmed = zandrel_in(repo, {"check"});
  EXPECT_EQ(confirmed.status, 0) << confirmed.out;

  // A new tag for an unchanged requirement is unconfirmed, a could finding;
  // a requirement the lock lacks is said on standard error.
  repo.write("src/b_more.c", "// [impl->REQ-B-002]\n");
  repo.write("zandrel.toml", reworded +
                                 "[[requirements]]\nid = \"REQ-C-003\"\ntitle = \"Passwords are "
                                 "never logged\"\nrequired_stages = []\n");
  const RunResult added = zandrel_in(repo, {"check", "--fail-on", "should"});
  EXPECT_EQ(added.status, 0) << added.out;
  EXPECT_NE(added.out.find("unconfirmed_evidence"), std::string::npos) << added.out;
  EXPECT_EQ(added.err, "zandrel check: 1 requirement(s) are not in " +
                           (repo.root() / "zandrel.lock").string() +
                           "; 'zandrel ack --dry-run' lists them\n");
}

TEST(CheckWithLockTest, ManifestSettingsAreValidated) {
  TempRepo repo;
  write_repo(repo, "[policy]\nsuspect = \"ignore\"\n" + std::string(REQ_A));
  const RunResult r = zandrel_in(repo, {"check"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "manifest_error: policy suspect names unknown setting 'ignore' (expected incomplete "
            "or warn)\n");
  write_repo(repo, std::string(REQ_A) + "text = 3\n");
  const RunResult text = zandrel_in(repo, {"check"});
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.err,
            "manifest_error: cannot parse zandrel.toml (requirements[0].text: expected string, "
            "found integer at line 5, column 8)\n");
}

}  // namespace
}  // namespace zandrel::testing
