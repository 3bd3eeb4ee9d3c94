// What `load` warns about in a manifest that loads (unknown keys with the
// nearest known key, ids no tag can name, a manifest without requirements,
// extension entries the built-in table overrides), and strict loading, which
// makes the first warning the manifest error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;
using Messages = std::vector<std::string>;

// Unlike the other warnings tested here, this one names no line, which is why it comes last in a
// list sorted by line. Cases wrap it in std::string because a string_view does not convert to one
// implicitly.
constexpr std::string_view NOTHING_TRACED =
    "zandrel.toml declares no requirements, so nothing is traced";

// The untaggable-id warning for an id at a line, with the default prefix.
std::string default_id_warning(std::string_view id, int line) {
  // Holds only for the default prefix 'REQ-'. Cases that set id_prefixes spell out their message
  // instead, since the prefixes and the wording around them change with that setting.
  return "requirement id '" + std::string(id) + "' at line " + std::to_string(line) +
         " can never be named by a tag (a tag's id is 'REQ-' followed by segments of A-Z and 0-9 "
         "joined by single '-'; [scan] id_prefixes sets the prefixes)";
}

// Fixture that loads manifest text either leniently or strictly against a temporary repository.
class ManifestWarnings : public ::testing::Test {
 protected:
  // Nothing is put around the text, so a line number in an expected warning can be counted
  // straight from the case's own string, starting at 1.
  Result<Manifest, ManifestError> load_from(std::string_view text, bool strict = false) {
    return load_text(text, repo_.base(), LoadOptions{.strict = strict});
  }
  TempRepo repo_;
};

// The warnings are listed in the order the loader must give them. The strict test reuses the type
// with a single entry, the error message.
struct WarningCase {
  std::string_view name;
  std::string_view toml;
  Messages warnings;
};

// [unit->ZR-MANIFEST-WARN-001]
TEST_F(ManifestWarnings, EachWarningWithItsWholeMessage) {
  const WarningCase cases[] = {
      {"a clean manifest warns about nothing",
       "[scan]\nexclude = [\"vendor/**\"]\n[[requirements]]\nid = \"REQ-A-001\"\n",
       {}},
      // Unknown keys, the cases that matter first.
      {"[[requirement]] for [[requirements]]",
       "[[requirement]]\nid = \"REQ-A-001\"\n",
       {"unknown key 'requirement' at line 1; did you mean 'requirements'?",
        std::string(NOTHING_TRACED)}},
      {"exlcude for exclude",
       "[scan]\nexlcude = [\"vendor/**\"]\n[[requirements]]\nid = \"REQ-A-001\"\n",
       {"unknown key 'exlcude' in scan at line 2; did you mean 'exclude'?"}},
      {"a misspelt key of a requirement names the requirement",
       "[[requirements]]\nid = \"REQ-A-001\"\n\n\n\n\n\n\n\n\n\nprioirty = \"must\"\n",
       {"unknown key 'prioirty' in requirements[REQ-A-001] at line 12; did you mean 'priority'?"}},
      {"a key near nothing known gets no suggestion",
       "[[requirements]]\nid = \"REQ-A-001\"\nowner = \"ops\"\n",
       {"unknown key 'owner' in requirements[REQ-A-001] at line 3"}},
      {"a known key in the wrong table is unknown there",
       "exclude = [\"a\"]\n[[requirements]]\nid = \"REQ-A-001\"\n",
       {"unknown key 'exclude' at line 1"}},
      {"every level, in line order",
       "extra = 1\n[scan]\nroots = [\".\"]\nrots = 3\n[policy]\nrequired_stage = [\"doc\"]\n"
       "[types.FR]\ndescripton = \"F\"\n"
       "[stages.qc]\nowner = { name = \"x\" }\n"
       "[[requirements]]\nid = \"REQ-A-001\"\ntype = \"FR\"\ntitel = \"t\"\n"
       "[[signoffs]]\nrequirement = \"REQ-A-001\"\nstage = \"qc\"\nurl = \"u\"\nurls = \"v\"\n"
       "[other.table]\nx = [1, 2]\n",
       {"unknown key 'extra' at line 1",
        "unknown key 'rots' in scan at line 4; did you mean 'roots'?",
        "unknown key 'required_stage' in policy at line 6; did you mean 'required_stages'?",
        "unknown key 'descripton' in types.FR at line 8; did you mean 'description'?",
        "unknown key 'owner' in stages.qc at line 10",
        "unknown key 'titel' in requirements[REQ-A-001] at line 14; did you mean 'title'?",
        "unknown key 'urls' in signoffs[0] at line 19; did you mean 'url'?",
        "unknown key 'other' at line 20"}},
      {"keys of scan.extensions are names, never unknown",
       "[scan]\nextensions = { java = \"c\", Makefile = \"hash\" }\n"
       "[[requirements]]\nid = \"REQ-A-001\"\n",
       {}},
      // Ids no tag can name.
      {"ids outside the default grammar",
       "[[requirements]]\nid = \"SWR_12\"\n[[requirements]]\nid = \"REQ-A-001\"\n"
       "[[requirements]]\nid = \"req-a-1\"\n",
       {default_id_warning("SWR_12", 2), default_id_warning("req-a-1", 6)}},
      {"the manifest's prefixes decide",
       "[scan]\nid_prefixes = [\"SWR-\"]\n"
       "[[requirements]]\nid = \"SWR-001\"\n[[requirements]]\nid = \"REQ-A-001\"\n",
       {"requirement id 'REQ-A-001' at line 6 can never be named by a tag (a tag's id is 'SWR-' "
        "followed by segments of A-Z and 0-9 joined by single '-'; [scan] id_prefixes sets the "
        "prefixes)"}},
      {"several prefixes are named together",
       "[scan]\nid_prefixes = [\"SWR-\", \"SYS_\"]\n"
       "[[requirements]]\nid = \"SYS_12\"\n[[requirements]]\nid = \"SWR-\"\n",
       {"requirement id 'SWR-' at line 6 can never be named by a tag (a tag's id is one of 'SWR-', "
        "'SYS_' followed by segments of A-Z and 0-9 joined by single '-'; [scan] id_prefixes sets "
        "the prefixes)"}},
      // No requirements.
      {"an empty file", "", {std::string(NOTHING_TRACED)}},
      {"sections but no requirement",
       "[scan]\nroots = [\".\"]\n[types.FR]\n",
       {std::string(NOTHING_TRACED)}},
      // Extension entries that change nothing.
      {"an extension the built-in table already reads",
       "[scan]\nextensions = { md = \"hash\", java = \"c\" }\n[[requirements]]\nid = \"REQ-A-1\"\n",
       {"scan extension 'md' at line 2 has no effect: the built-in file table already gives it a "
        "rule"}},
      {"a file name the built-in table already reads",
       "[scan.extensions]\n\"CMakeLists.txt\" = \"hash\"\nRS = \"c\"\n"
       "[[requirements]]\nid = \"REQ-A-1\"\n",
       {"scan extension 'CMakeLists.txt' at line 2 has no effect: the built-in file table already "
        "gives it a rule",
        "scan extension 'RS' at line 3 has no effect: the built-in file table already gives it a "
        "rule"}},
      // Kinds mixed: by line, the warning without a line last.
      {"kinds mixed",
       "[[requirements]]\nid = \"x\"\nprioirty = \"must\"\n[scan]\nexlcude = []\n",
       {default_id_warning("x", 2),
        "unknown key 'prioirty' in requirements[x] at line 3; did you mean 'priority'?",
        "unknown key 'exlcude' in scan at line 5; did you mean 'exclude'?"}},
      {"all but the requirements misspelt",
       "[[requirement]]\nid = \"A\"\n[scan]\nexlcude = []\n",
       {"unknown key 'requirement' at line 1; did you mean 'requirements'?",
        "unknown key 'exlcude' in scan at line 4; did you mean 'exclude'?",
        std::string(NOTHING_TRACED)}},
  };
  // The texts here all have to load: a warning describes a manifest that is still usable, so an
  // error in this loop is a failure of the case.
  for (const WarningCase& c : cases) {
    auto loaded = load_from(c.toml);
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().message;
    // Compares whole lists, so an extra warning, a missing one or a changed order fails as surely
    // as a wrong word.
    EXPECT_EQ(loaded.value().warnings, c.warnings) << c.name;
  }
}

// [unit->ZR-MANIFEST-STRICT-001]
TEST_F(ManifestWarnings, StrictLoadingFailsWithTheFirstWarning) {
  const WarningCase cases[] = {
      {"unknown key",
       "[scan]\nexlcude = []\n[[requirements]]\nid = \"REQ-A-1\"\n",
       {"manifest_error: unknown key 'exlcude' in scan at line 2; did you mean 'exclude'?"}},
      {"the first of several, by line",
       "[[requirements]]\nid = \"x\"\nprioirty = \"must\"\n",
       {"manifest_error: " + default_id_warning("x", 2)}},
      {"no requirements", "", {"manifest_error: " + std::string(NOTHING_TRACED)}},
  };
  for (const WarningCase& c : cases) {
    auto loaded = load_from(c.toml, /*strict=*/true);
    ASSERT_FALSE(loaded.ok()) << c.name;
    // The single message is wrapped in a list to match the case's type. A case with two expected
    // strings could therefore not pass, as strict loading yields one error.
    EXPECT_EQ(Messages{loaded.error().message}, c.warnings) << c.name;
  }
  // Strict mode must not refuse a manifest that has nothing to warn about; without this check, a
  // loader that always failed when strict would go unnoticed by the final success path.
  auto clean = load_from("[[requirements]]\nid = \"REQ-A-001\"\n", /*strict=*/true);
  ASSERT_TRUE(clean.ok()) << clean.error().message;
  EXPECT_EQ(clean.value().warnings, Messages{});
}

TEST_F(ManifestWarnings, AFaultOutranksEveryWarning) {
  // Warnings belong to a manifest that loads: a fault is reported alone,
  // strict or not.
  constexpr std::string_view TEXT =
      "[[requirements]]\nid = \"x\"\nprioirty = \"must\"\npriority = \"high\"\n";
  for (const bool strict : {false, true}) {
    auto loaded = load_from(TEXT, strict);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message,
              "manifest_error: invalid priority 'high' in requirements[x] (expected must, should, "
              "or could)");
  }
}

// The other tests here hand over text; this one goes through `load`, which finds zandrel.toml in
// the repository itself, to show that the file route passes on both the warnings and the strict
// option.
TEST_F(ManifestWarnings, LoadFromDiskWarnsAndHonoursStrict) {
  // The misspelt title is the manifest's only oddity, so the lenient load has exactly one warning
  // and the strict one exactly one candidate for its error.
  repo_.file("zandrel.toml", "[[requirements]]\nid = \"REQ-A-001\"\ntitel = \"t\"\n");
  auto loaded = load(repo_.base());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().warnings,
            Messages{"unknown key 'titel' in requirements[REQ-A-001] at line 3; did you mean "
                     "'title'?"});
  // The same file is loaded again with only the option changed, so the different outcome can come
  // from nothing else.
  loaded = load(repo_.base(), LoadOptions{.strict = true});
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message,
            "manifest_error: unknown key 'titel' in requirements[REQ-A-001] at line 3; did you "
            "mean 'title'?");
}

// Regression cases.

TEST_F(ManifestWarnings, DefaultPrefixWarnsForExactlyWhatTagsCannotName) {
  // The ids every earlier test repository used stay silent.
  auto loaded = load_from(
      "[[requirements]]\nid = \"REQ-A\"\n[[requirements]]\nid = \"REQ-001\"\n"
      "[[requirements]]\nid = \"REQ-LOGIN-001-V2\"\n[[requirements]]\nid = \"REQ-A-\"\n");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().warnings, Messages{default_id_warning("REQ-A-", 8)});
}

}  // namespace
}  // namespace zandrel
