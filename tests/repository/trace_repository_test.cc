// trace_repository and its two steps: the whole check of a repository
// through the library, against the same steps taken by hand, and what the
// caller's list of tracked files decides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/temp_repo.h"
#include "zandrel/repository.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

// Declares the custom stage qc beside the built-in ones. Tests extend this text at either end: a
// [scan] table put in front is closed by the first header here, and a key added at the end
// belongs, by the rules of TOML, to the last requirement, REQ-B-001.
constexpr const char* MANIFEST =
    "[stages.qc]\n"
    "description = \"Sign-off\"\n"
    "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"The service signs users in\"\n"
    "required_stages = [\"impl\", \"qc\"]\n"
    "[[requirements]]\nid = \"REQ-B-001\"\ntitle = \"The service signs users out\"\n"
    "required_stages = [\"impl\"]\n";

// Writes a small repository that both trace_repository and the hand-made steps read. gtest builds
// a new fixture object for each test, so the constructor writes the files again before each one,
// and a test may replace zandrel.toml for itself.
class TraceRepositoryTest : public ::testing::Test {
 protected:
  TraceRepositoryTest() {
    repo_.file("zandrel.toml", MANIFEST);
    // The tags in a.rs meet both stages of REQ-A-001. Those in b.rs meet REQ-B-001 and add an
    // unknown stage, and c.rs names an id the manifest does not declare, so a full scan has
    // something to report although both requirements are complete.
    repo_.file("src/a.rs", "// [impl->REQ-A-001]\n// [qc->REQ-A-001]\n");
    repo_.file("src/b.rs", "// [impl->REQ-B-001]\n// [nope->REQ-B-001]\n");
    repo_.file("src/c.rs", "// [impl->REQ-C-001]\n");
  }

  // The report built by hand from the public steps, single-threaded.
  TraceReport by_hand() const {
    const Manifest manifest = load(repo_.base()).value();
    // The custom stage has to be added by hand, as the built-in set does not have it; otherwise
    // the qc tag in a.rs would count as an unknown stage and REQ-A-001 would stay incomplete.
    StageSet stages = builtin_stage_set();
    stages.insert("qc");
    return build_trace(manifest, scan_tree(repo_.base(), manifest.roots, manifest.exclude, stages,
                                           scan_options(manifest)));
  }

  TempRepo repo_;
};

// [unit->ZR-LIBRARY-001]
TEST_F(TraceRepositoryTest, IsTheStepsTakenByHandOnAnyNumberOfThreads) {
  const TraceReport expected = by_hand();
  ASSERT_FALSE(expected.findings.empty());  // the unknown stage and id are found
  // The number of threads must not show in the result. Requirements and findings are compared in
  // order, so results merged in the order in which threads finish would fail here.
  for (unsigned jobs : {0u, 1u, 3u}) {
    SCOPED_TRACE(jobs);
    TraceOptions options;
    options.jobs = jobs;
    const Result<TracedRepository, TraceError> traced = trace_repository(repo_.base(), options);
    ASSERT_TRUE(traced.ok()) << traced.error().message;
    const TraceReport& report = traced.value().report;
    // Asserted, because the loop uses one index for both lists.
    ASSERT_EQ(report.requirements.size(), expected.requirements.size());
    for (size_t i = 0; i < report.requirements.size(); ++i) {
      EXPECT_EQ(report.requirements[i].id, expected.requirements[i].id);
      EXPECT_EQ(report.requirements[i].stages, expected.requirements[i].stages);
    }
    EXPECT_EQ(report.findings, expected.findings);
    EXPECT_EQ(report.all_stages, expected.all_stages);
    const LoadedRepository& loaded = traced.value().repository;
    // The loaded stage set holds the declared stage as well as the built-in ones, like the set
    // by_hand puts together.
    EXPECT_TRUE(loaded.stages.contains("qc"));
    EXPECT_TRUE(loaded.stages.contains("impl"));
    // The manifest does not ask for tracked files only, so there is no list at all, which differs
    // from an empty one.
    EXPECT_FALSE(loaded.scan.tracked_files.has_value());
  }
}

TEST_F(TraceRepositoryTest, ReturnsTheManifestWithItsWarnings) {
  // An unknown key is a warning by default: the trace goes on and both requirements are kept.
  repo_.file("zandrel.toml", std::string(MANIFEST) + "titel = \"x\"\n");
  const Result<TracedRepository, TraceError> traced = trace_repository(repo_.base(), {});
  ASSERT_TRUE(traced.ok()) << traced.error().message;
  EXPECT_EQ(traced.value().repository.manifest.requirements.size(), 2u);
  EXPECT_EQ(traced.value().repository.manifest.warnings, load(repo_.base()).value().warnings);
  // Fixes the number at one, so that the comparison above cannot pass with two empty lists.
  EXPECT_EQ(traced.value().repository.manifest.warnings.size(), 1u);
}

TEST_F(TraceRepositoryTest, ScansOnlyTheListedFilesWhenTheManifestAsks) {
  repo_.file("zandrel.toml", std::string("[scan]\ngit_tracked_only = true\n") + MANIFEST);
  int calls = 0;
  TraceOptions options;
  // The callback captures by reference, so it counts its calls in the test's own variable; it is
  // called once for the whole trace, with the root that was passed in.
  options.tracked_files = [&](const std::filesystem::path& root) {
    ++calls;
    EXPECT_EQ(root, repo_.base());
    // The second name has no file in the fixture. It stays in the list that is handed back, but it
    // causes neither an error nor a finding.
    return Result<std::vector<std::string>, TraceError>(
        std::vector<std::string>{"src/a.rs", "src/gone.rs"});
  };
  const Result<TracedRepository, TraceError> traced = trace_repository(repo_.base(), options);
  ASSERT_TRUE(traced.ok()) << traced.error().message;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(traced.value().repository.scan.tracked_files,
            (std::vector<std::string>{"src/a.rs", "src/gone.rs"}));
  // Only a.rs was read: REQ-B-001 has no evidence, and the unknown id and
  // stage of the other files are not found.
  const TraceReport& report = traced.value().report;
  ASSERT_EQ(report.requirements.size(), 2u);
  EXPECT_TRUE(report.requirements[0].is_complete());
  EXPECT_FALSE(report.requirements[1].is_complete());
  // The one finding left is the impl stage that REQ-B-001 lacks now that b.rs is not read.
  EXPECT_EQ(report.findings.size(), 1u);
}

TEST_F(TraceRepositoryTest, ListsNoFilesForAManifestThatWalks) {
  TraceOptions options;
  options.tracked_files = [](const std::filesystem::path&) {
    // ADD_FAILURE records the failure and goes on. FAIL() would not compile here, because it
    // returns without a value and this lambda has to return a result.
    ADD_FAILURE() << "listed tracked files for a manifest that walks its trees";
    return Result<std::vector<std::string>, TraceError>(std::vector<std::string>{});
  };
  EXPECT_TRUE(trace_repository(repo_.base(), options).ok());
}

// Errors: each is the message of the step that failed, unchanged.

TEST_F(TraceRepositoryTest, FailsWithTheListersErrorUnchanged) {
  // The manifest has a warning on purpose, to show below that it is not added to an error that
  // comes from the lister.
  repo_.file("zandrel.toml",
             std::string("[scan]\ngit_tracked_only = true\n") + MANIFEST + "titel = \"x\"\n");
  TraceOptions options;
  options.tracked_files = [](const std::filesystem::path&) {
    return Result<std::vector<std::string>, TraceError>(TraceError{"manifest_error: no list", {}});
  };
  const Result<TracedRepository, TraceError> traced = trace_repository(repo_.base(), options);
  ASSERT_FALSE(traced.ok());
  EXPECT_EQ(traced.error().message, "manifest_error: no list");
  // The lister gave no warnings, so none are reported, although the manifest would have had one.
  EXPECT_EQ(traced.error().warnings, std::vector<std::string>{});
}

TEST_F(TraceRepositoryTest, RefusesToWalkWhatShouldBeListed) {
  repo_.file("zandrel.toml",
             std::string("[scan]\ngit_tracked_only = true\n") + MANIFEST + "titel = \"x\"\n");
  // Loading alone needs no list...
  const Result<LoadedRepository, TraceError> loaded = load_repository(repo_.base(), {});
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  // Loading succeeds and leaves the list unset, so a caller that needs only the manifest can do
  // without a lister.
  EXPECT_FALSE(loaded.value().scan.tracked_files.has_value());
  // ...tracing does, and says so after the manifest's warnings.
  const Result<TracedRepository, TraceError> traced = trace_repository(repo_.base(), {});
  ASSERT_FALSE(traced.ok());
  EXPECT_EQ(traced.error().message,
            "manifest_error: scan.git_tracked_only is true, but no list of tracked files was "
            "given");
  // Here the refusal is trace_repository's own, made after the manifest was loaded, so the
  // manifest's warnings travel with the error, unlike with a lister's error.
  EXPECT_EQ(traced.error().warnings, loaded.value().manifest.warnings);
  EXPECT_EQ(traced.error().warnings.size(), 1u);
}

// [unit->ZR-LIBRARY-001]
TEST_F(TraceRepositoryTest, FailsWithTheLoadErrorAndNoWarnings) {
  repo_.file("zandrel.toml", std::string(MANIFEST) + "titel = \"x\"\n");
  TraceOptions options;
  // Strict loading turns the same unknown key from a warning into an error. The text is then in
  // the message and the list of warnings stays empty.
  options.load.strict = true;
  const Result<TracedRepository, TraceError> strict = trace_repository(repo_.base(), options);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().message,
            load(repo_.base(), LoadOptions{.strict = true}).error().message);
  EXPECT_EQ(strict.error().warnings, std::vector<std::string>{});

  // A directory that does not exist fails in the loading step as well, again with the message load
  // gives by itself.
  const Result<TracedRepository, TraceError> missing =
      trace_repository(repo_.base() / "nowhere", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, load(repo_.base() / "nowhere").error().message);
}

}  // namespace
}  // namespace zandrel
