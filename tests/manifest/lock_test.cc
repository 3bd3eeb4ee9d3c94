// Fingerprints and the lock file's text: the canonical form held against an
// independent SHA-256 tool, the writer's bytes, and the reader's refusals.
#include "zandrel/lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"

namespace zandrel {
namespace {

Requirement worded(std::string id, std::optional<std::string> title,
                   std::optional<std::string> text) {
  Requirement requirement;
  requirement.id = std::move(id);
  requirement.title = std::move(title);
  requirement.text = std::move(text);
  return requirement;
}

// [unit->ZR-LOCK-001]
TEST(FingerprintTest, CanonicalFormAndDigestMatchTheDocumentedRecipe) {
  // The title holds a decomposed "é" (e + U+0301), a tab and doubled
  // spaces; the text runs over lines with blanks around them.
  const Requirement requirement =
      worded("REQ-A-001", "  Users  sign in\twith e\u0301mail ", "Line one.\n\n   Line two.  \n");
  EXPECT_EQ(canonical_form(requirement),
            "REQ-A-001\nUsers sign in with \u00e9mail\nLine one. Line two.\n");
  // printf 'REQ-A-001\nUsers sign in with \xc3\xa9mail\nLine one. Line two.\n' | sha256sum
  EXPECT_EQ(requirement_fingerprint(requirement),
            "58276cec14b4acd839cb628d7a4af3b18421ec237cd39481d35a66e61580f584");
  // No title and no text: two empty lines.
  // printf 'REQ-B-002\n\n\n' | sha256sum
  EXPECT_EQ(requirement_fingerprint(worded("REQ-B-002", std::nullopt, std::nullopt)),
            "eddf37fd045b1257d3f5b1fb2e410e08dbfa7e27fc53a8c366109abbb7c7313c");
}

TEST(FingerprintTest, OnlyTheWordingCounts) {
  const Requirement base = worded("REQ-A-001", "Users sign in", "With email.");
  const std::string print = requirement_fingerprint(base);
  Requirement other_fields = base;
  other_fields.priority = Priority::Could;
  other_fields.required_stages = {"doc"};
  other_fields.req_type = "FR";
  other_fields.line = 99;
  EXPECT_EQ(requirement_fingerprint(other_fields), print);
  // Spacing and line breaks alone are no rewording.
  EXPECT_EQ(requirement_fingerprint(worded("REQ-A-001", "Users\u00a0sign   in", "With\nemail.")),
            print);
  // A word moved between title and text is one.
  EXPECT_NE(requirement_fingerprint(worded("REQ-A-001", "Users sign in With", "email.")), print);
  EXPECT_NE(requirement_fingerprint(worded("REQ-A-001", "Users sign in", "With e-mail.")), print);
}

TEST(FingerprintTest, CanonicalFieldCases) {
  struct Case {
    std::string_view input;
    std::string_view canonical;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"a\r\nb", "a b"},
      {"a\u2028\u2029b", "a b"},       // line and paragraph separators are White_Space
      {"A\u030a", "\u00c5"},           // composed to one character
      {"\u212b", "\u00c5"},            // the Angstrom sign's canonical equivalent
      {"\xff ok", "\xef\xbf\xbd ok"},  // an invalid byte read as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_field(c.input), c.canonical) << c.input;
  }
}

Lock sample_lock() {
  Lock lock;
  lock.entries.push_back(LockEntry{"REQ-A-001",
                                   std::string(64, 'a'),
                                   {{"docs/a.md", "doc"}, {"src/a.c", "impl"}, {"src/a.c", "unit"}},
                                   0});
  lock.entries.push_back(LockEntry{"REQ-B \"quoted\"", std::string(64, '0'), {}, 0});
  std::sort(lock.entries.begin(), lock.entries.end(),
            [](const LockEntry& a, const LockEntry& b) { return a.id < b.id; });
  return lock;
}

TEST(LockTextTest, WritesOneTablePerRequirementWithOneSitePerLine) {
  const std::string a(64, 'a');
  const std::string zero(64, '0');
  EXPECT_EQ(render_lock(sample_lock()),
            "# zandrel.lock: each requirement's wording (its fingerprint) and the evidence\n"
            "# sites confirmed for it, as last acknowledged with `zandrel ack`.\n"
            "# Written by zandrel; commit it, and do not edit it by hand.\n"
            "version = 1\n"
            "\n"
            "[requirements.\"REQ-A-001\"]\n"
            "fingerprint = \"" +
                a +
                "\"\n"
                "evidence = [\n"
                "  { path = \"docs/a.md\", stage = \"doc\" },\n"
                "  { path = \"src/a.c\", stage = \"impl\" },\n"
                "  { path = \"src/a.c\", stage = \"unit\" },\n"
                "]\n"
                "\n"
                "[requirements.\"REQ-B \\\"quoted\\\"\"]\n"
                "fingerprint = \"" +
                zero +
                "\"\n"
                "evidence = []\n");
}

TEST(LockTextTest, ReadsBackWhatItWrites) {
  Lock lock = sample_lock();
  lock.entries[0].sites.push_back({"src/tab\there/\u00e9\x01.c", "impl"});
  std::sort(lock.entries[0].sites.begin(), lock.entries[0].sites.end());
  const std::string text = render_lock(lock);
  const auto read = parse_lock(text, "zandrel.lock");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().entries, lock.entries);
  EXPECT_EQ(render_lock(read.value()), text);
  EXPECT_EQ(read.value().entries[0].line, 6u);
  ASSERT_NE(read.value().find("REQ-A-001"), nullptr);
  EXPECT_EQ(read.value().find("REQ-A-00"), nullptr);
}

TEST(LockTextTest, SitesWrittenInAnyOrderAreReadSorted) {
  const std::string print(64, 'f');
  const auto read = parse_lock("version = 1\n[requirements.R]\nfingerprint = \"" + print +
                                   "\"\nevidence = [{ stage = \"unit\", path = \"b\" },\n"
                                   "{ path = \"a\", stage = \"impl\" }]\n",
                               "zandrel.lock");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().entries[0].sites, (std::vector<LockSite>{{"a", "impl"}, {"b", "unit"}}));
}

TEST(LockTextTest, DamagedLocksAreRefusedWithFileAndLine) {
  const std::string print(64, 'a');
  const std::string head = "version = 1\n[requirements.\"REQ-A-001\"]\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"version = 1\n[requirements\n",
       "lock/zandrel.lock: not TOML: Error while parsing table header: expected ']', saw "
       "'\\n' at line 2, column 14"},
      {"[requirements]\n", "lock/zandrel.lock: no 'version' (expected version = 1)"},
      {"version = 2\n",
       "lock/zandrel.lock:1: unsupported version (this zandrel reads version = 1)"},
      {"version = \"1\"\n",
       "lock/zandrel.lock:1: unsupported version (this zandrel reads version = 1)"},
      {"version = 1\nextra = true\n",
       "lock/zandrel.lock:2: unknown key 'extra' (a lock holds only 'version' and "
       "'requirements')"},
      {"version = 1\nrequirements = []\n",
       "lock/zandrel.lock:2: 'requirements' must be a table, found array"},
      {"version = 1\nrequirements.R = 3\n",
       "lock/zandrel.lock:2: requirement 'R' must be a table, found integer"},
      {head + "evidence = []\n",
       "lock/zandrel.lock:2: requirement 'REQ-A-001' has no 'fingerprint'"},
      {head + "fingerprint = \"" + print + "\"\n",
       "lock/zandrel.lock:2: requirement 'REQ-A-001' has no 'evidence'"},
      {head + "fingerprint = \"" + std::string(63, 'a') + "\"\nevidence = []\n",
       "lock/zandrel.lock:3: fingerprint of 'REQ-A-001' is not 64 lowercase hexadecimal digits"},
      {head + "fingerprint = \"" + std::string(64, 'A') + "\"\nevidence = []\n",
       "lock/zandrel.lock:3: fingerprint of 'REQ-A-001' is not 64 lowercase hexadecimal digits"},
      {head + "fingerprint = 7\nevidence = []\n",
       "lock/zandrel.lock:3: fingerprint of 'REQ-A-001' is not 64 lowercase hexadecimal digits"},
      {head + "fingerprint = \"" + print + "\"\nevidence = []\nline = 4\n",
       "lock/zandrel.lock:5: unknown key 'line' in requirement 'REQ-A-001' (expected "
       "fingerprint and evidence)"},
      {head + "fingerprint = \"" + print + "\"\nevidence = \"src/a.c\"\n",
       "lock/zandrel.lock:4: evidence of 'REQ-A-001' must be an array, found string"},
      {head + "fingerprint = \"" + print + "\"\nevidence = [\n  \"src/a.c\",\n]\n",
       "lock/zandrel.lock:5: an evidence site of 'REQ-A-001' must be a table { path, stage }, "
       "found string"},
      {head + "fingerprint = \"" + print + "\"\nevidence = [\n  { path = \"src/a.c\" },\n]\n",
       "lock/zandrel.lock:5: an evidence site of 'REQ-A-001' needs a non-empty string 'stage'"},
      {head + "fingerprint = \"" + print +
           "\"\nevidence = [\n  { path = \"\", stage = \"impl\" },\n]\n",
       "lock/zandrel.lock:5: an evidence site of 'REQ-A-001' needs a non-empty string 'path'"},
      {head + "fingerprint = \"" + print +
           "\"\nevidence = [\n  { path = \"a\", stage = \"impl\", line = 3 },\n]\n",
       "lock/zandrel.lock:5: unknown key 'line' in an evidence site of 'REQ-A-001' (expected "
       "path and stage)"},
      {head + "fingerprint = \"" + print +
           "\"\nevidence = [\n  { path = \"a\", stage = \"impl\" },\n  { path = \"a\", stage = "
           "\"impl\" },\n]\n",
       "lock/zandrel.lock:6: evidence of 'REQ-A-001' lists a (impl) twice"},
  };
  for (const Case& c : cases) {
    const auto read = parse_lock(c.text, "lock/zandrel.lock");
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(LockFileTest, NoFileIsNoLockAndAnUnreadableOneIsAnError) {
  testing_support::TempRepo repo;
  const auto none = read_lock(repo.base() / "zandrel.lock");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());

  std::filesystem::create_directory(repo.base() / "zandrel.lock");
  const auto directory = read_lock(repo.base() / "zandrel.lock");
  ASSERT_FALSE(directory.ok());
  EXPECT_TRUE(directory.error().message.starts_with((repo.base() / "zandrel.lock").string() +
                                                    ": cannot read ("))
      << directory.error().message;
  std::filesystem::remove(repo.base() / "zandrel.lock");

  repo.file("zandrel.lock", render_lock(sample_lock()));
  const auto read = read_lock(repo.base() / "zandrel.lock");
  ASSERT_TRUE(read.ok()) << read.error().message;
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->entries, sample_lock().entries);
}

}  // namespace
}  // namespace zandrel
