/*
 * Checks quality_prompt byte for byte by rebuilding the expected text. An expected prompt is
 * opening(n), then one section per requirement, then CLOSING, so a change to the wording or to a
 * blank line of the prompt has to be repeated in the two constants here. The last test also swaps
 * the sample id line inside CLOSING to follow the manifest's prefixes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandrel/lint.h"

namespace zandrel::lint {
namespace {

// Continues the sentence that opening starts, hence the leading space before "requirement(s)". The
// blank line at the end is part of the text: the first section or CLOSING follows it directly.
constexpr std::string_view OPENING_AFTER_COUNT =
    R"( requirement(s) from `zandrel.toml` against a quality
rubric. Deterministic checks (length, contains-and, tbd-todo, duplicate-titles,
trailing-etc) have already run and surfaced as `requirement_quality` findings on
this command's output. Your task is the rubric items below.

## Rubric

- **singular** — describes one capability; no smuggled "and"/"or" across distinct actions.
- **verifiable** — states an observable behavior a test or reviewer could confirm.
- **atomic** — cannot be split into two requirements without losing meaning.
- **active-voice** — clear subject and active verb.

If a criterion is borderline or doesn't apply, abstain — only emit findings for
clear concerns.

## Requirements

)";

// Holds the sample id line for a manifest with default prefixes. A test below searches for that
// exact line, indentation included, so the two must change together.
constexpr std::string_view CLOSING = R"(## How to report back

For every (requirement, failing criterion) pair, emit one finding:

    {
      "code": "requirement_quality",
      "requirementId": "REQ-...",
      "criterion": "singular" | "verifiable" | "atomic" | "active-voice",
      "message": "<short reason>",
      "suggestedRevision": "<optional rewrite>"
    }

Wrap your response as { "findings": [ ... ] } listing only your concerns; the
deterministic findings above don't need to be repeated.
)";

// The wording "requirement(s)" does not vary with the number, so the same text serves 0, 1 and 3.
std::string opening(int n) {
  return "# Requirement quality review\n\nYou are reviewing " + std::to_string(n) +
         std::string(OPENING_AFTER_COUNT);
}

// Unlike title_findings, the prompt skips nothing and does not sort: the sections keep manifest
// order, with REQ-LOGIN-001 ahead of REQ-A-001. An absent title prints as "(missing)", whereas a
// blank one is printed as it is, three spaces after the usual one. No stages leaves the label with
// its trailing space.
TEST(QualityPromptTest, ListsEveryRequirementIncludingSkippedTitles) {
  Manifest manifest;
  manifest.requirements.push_back(
      {"REQ-LOGIN-001", "User can sign in", std::nullopt, {"doc", "impl", "qc"}, Priority::Must});
  manifest.requirements.push_back({"REQ-A-001", std::nullopt, std::nullopt, {}, Priority::Could});
  manifest.requirements.push_back({"REQ-B-001", "   ", "FR", {"unit"}, Priority::Should});

  const std::string expected = opening(3) +
                               "### REQ-LOGIN-001\n"
                               "- Title: User can sign in\n"
                               "- Required stages: doc, impl, qc\n"
                               "\n"
                               "### REQ-A-001\n"
                               "- Title: (missing)\n"
                               "- Required stages: \n"
                               "\n"
                               "### REQ-B-001\n"
                               "- Title:    \n"
                               "- Required stages: unit\n"
                               "\n" +
                               std::string(CLOSING);
  EXPECT_EQ(quality_prompt(manifest), expected);
}

TEST(QualityPromptTest, OneRequirementStatesItsCount) {
  Manifest manifest;
  manifest.requirements.push_back(
      {"REQ-A-001", "Emit one report", std::nullopt, {"doc"}, Priority::Must});
  EXPECT_EQ(quality_prompt(manifest), opening(1) +
                                          "### REQ-A-001\n- Title: Emit one report\n"
                                          "- Required stages: doc\n\n" +
                                          std::string(CLOSING));
}

// With no requirements the heading stays and nothing takes the place of the sections.
TEST(QualityPromptTest, EmptyManifestIsOpeningThenClosing) {
  EXPECT_EQ(quality_prompt(Manifest{}), opening(0) + std::string(CLOSING));
}

// The answer's sample id takes the manifest's prefixes, so that an agent
// answers with ids the repository uses.
TEST(QualityPromptTest, SampleAnswerUsesTheManifestsIdPrefixes) {
  struct Case {
    std::vector<std::string> prefixes;
    std::string sample;
  };
  // Each prefix is quoted with three dots appended, and several are joined with " | " in manifest
  // order. "SYS." therefore shows four dots, one of them its own.
  const Case cases[] = {
      {{"REQ-"}, R"("REQ-...")"},
      {{"SWR-"}, R"("SWR-...")"},
      {{"SWR-", "SYS.", "hw_"}, R"("SWR-..." | "SYS...." | "hw_...")"},
  };
  const std::string default_line = R"(      "requirementId": "REQ-...",)"
                                   "\n";
  for (const Case& c : cases) {
    Manifest manifest;
    manifest.id_prefixes = c.prefixes;
    std::string expected = opening(0) + std::string(CLOSING);
    // If CLOSING no longer held the default line, find would return npos and replace would throw
    // std::out_of_range, so the test cannot pass with the line left unreplaced.
    expected.replace(expected.find(default_line), default_line.size(),
                     "      \"requirementId\": " + c.sample + ",\n");
    EXPECT_EQ(quality_prompt(manifest), expected) << c.sample;
  }
}

}  // namespace
}  // namespace zandrel::lint
