/*
 * Checks requirement titles by fixed rules and builds a prompt asking a reviewer for the
 * judgements those rules cannot make. Findings and prompt are computed separately from the same
 * manifest: the prompt says that the fixed checks have run but quotes none of their results. Each
 * check of a single title gives one finding or nothing. Identical titles are known only once the
 * whole manifest has been read, so they are reported in a second pass, and a final sort brings
 * both kinds together.
 */
#include "zandrel/lint.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/stream_text.h"
#include "common/text.h"

namespace zandrel::lint {
namespace {

// These names go into the findings and decide their order within a requirement. The prompt spells
// them out again in its own text, so a renamed one must change there too.
constexpr std::string_view CRITERION_LENGTH = "length";
constexpr std::string_view CRITERION_CONTAINS_AND = "contains-and";
constexpr std::string_view CRITERION_TBD_TODO = "tbd-todo";
constexpr std::string_view CRITERION_TRAILING_ETC = "trailing-etc";
constexpr std::string_view CRITERION_DUPLICATE_TITLES = "duplicate-titles";

// Fills requirement_id and criterion every time; the sort in title_findings dereferences both
// without a check.
Finding make_finding(const Requirement& req, std::string_view criterion, std::string message) {
  Finding finding;
  finding.code = std::string(CODE_REQUIREMENT_QUALITY);
  finding.severity = req.priority;
  finding.requirement_id = req.id;
  finding.criterion = std::string(criterion);
  finding.message = std::move(message);
  return finding;
}

// Full Unicode upper-casing with the root locale, so that one character may
// become several ("ß" gives "SS", the "fi" ligature gives "FI"). Invalid
// UTF-8 bytes become U+FFFD first; they can never be part of a marker.
std::string unicode_upper(std::string_view text) {
  const std::string valid = lossy_utf8(text);
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(valid);
  // The root locale keeps the result independent of the machine: under Turkish rules "i" would
  // become a dotted capital, which differs from "I".
  wide.toUpper(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

std::optional<Finding> check_length(const Requirement& req, std::string_view title) {
  // Both limits are themselves allowed, so a title of exactly TITLE_MAX_WORDS words passes.
  const uint64_t words = split_white_space(title).size();
  const std::string range =
      "want " + std::to_string(TITLE_MIN_WORDS) + "..=" + std::to_string(TITLE_MAX_WORDS);
  if (words < TITLE_MIN_WORDS) {
    return make_finding(req, CRITERION_LENGTH,
                        "title is " + std::to_string(words) + " word(s); " + range);
  }
  if (words > TITLE_MAX_WORDS) {
    return make_finding(req, CRITERION_LENGTH,
                        "title is " + std::to_string(words) + " words; " + range);
  }
  return std::nullopt;
}

// "Parse AND store" matches because case is folded first; "Operand order" does not, nor does the
// first word of "And then stop", which has no space before it.
std::optional<Finding> check_contains_and(const Requirement& req, std::string_view title) {
  // Plain spaces only: "and" joined by tabs or hyphens is no separate word here.
  if (ascii_lower(title).find(" and ") == std::string::npos) return std::nullopt;
  return make_finding(req, CRITERION_CONTAINS_AND,
                      "title contains ' and ' \u2014 may smuggle multiple capabilities");
}

std::optional<Finding> check_placeholder(const Requirement& req, std::string_view title) {
  const std::string upper = unicode_upper(title);
  // A marker inside a longer word counts too. The first match in list order returns, so a title
  // with two markers still gets one finding.
  for (std::string_view marker : PLACEHOLDER_MARKERS) {
    if (upper.find(marker) != std::string::npos) {
      return make_finding(req, CRITERION_TBD_TODO,
                          "title contains placeholder marker '" + std::string(marker) + "'");
    }
  }
  return std::nullopt;
}

std::optional<Finding> check_trailing_etc(const Requirement& req, std::string_view title) {
  // White space after the suffix would hide it from ends_with, so it is cut first. The tail is
  // lower-cased, so a suffix listed with capitals could never match.
  const std::string tail = ascii_lower(trim_white_space_end(title));
  for (std::string_view suffix : INCOMPLETE_SUFFIXES) {
    if (std::string_view(tail).ends_with(suffix)) {
      return make_finding(
          req, CRITERION_TRAILING_ETC,
          "title ends with '" + std::string(suffix) + "' \u2014 signals incompleteness");
    }
  }
  return std::nullopt;
}

// A title the checks look at: present and not blank.
bool is_checked(const Requirement& req) {
  // Without the blank test, all blank titles would be grouped as duplicates of one another.
  return req.title.has_value() && !trim_white_space(*req.title).empty();
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The sample ids of the answer's shape, one for each id prefix of the
// manifest: "REQ-..." by default, "SWR-..." | "SYS-..." for two prefixes.
std::string sample_ids(const Manifest& manifest) {
  std::vector<std::string> samples;
  for (const std::string& prefix : manifest.id_prefixes) {
    samples.push_back("\"" + stream_text(prefix) + "...\"");
  }
  // With no prefixes the prompt's answer shape would otherwise have no value after
  // "requirementId".
  if (samples.empty()) samples.push_back("\"" + std::string(DEFAULT_ID_PREFIX) + "...\"");
  return join(samples, " | ");
}

}  // namespace

std::vector<Finding> title_findings(const Manifest& manifest) {
  std::vector<Finding> findings;
  // Trimmed title to the indices of the requirements holding it, in manifest order.
  std::map<std::string_view, std::vector<size_t>> by_title;

  for (size_t i = 0; i < manifest.requirements.size(); ++i) {
    const Requirement& req = manifest.requirements[i];
    if (!is_checked(req)) continue;
    // A view rather than a copy: the keys of by_title are cut from it and are still read after
    // this loop, so they must point into the manifest's own strings.
    const std::string_view title = *req.title;
    // The list holds plain function pointers, so a new check must have exactly this signature. A
    // failed check does not stop the others; one title can yield several findings.
    for (auto check : {check_length, check_contains_and, check_placeholder, check_trailing_etc}) {
      if (std::optional<Finding> finding = check(req, title)) {
        findings.push_back(std::move(*finding));
      }
    }
    // Grouping is exact apart from outer white space: " Log in" and "Log in" share a key, "log in"
    // has its own.
    by_title[trim_white_space(title)].push_back(i);
  }

  for (const auto& [title, members] : by_title) {
    if (members.size() < 2) continue;
    // Every member gets its own finding: three requirements with different ids and one title give
    // three findings, each naming the other two.
    for (size_t self : members) {
      const Requirement& req = manifest.requirements[self];
      std::vector<std::string> others;
      for (size_t other : members) {
        const std::string& id = manifest.requirements[other].id;
        if (id != req.id) others.push_back(id);
      }
      findings.push_back(make_finding(req, CRITERION_DUPLICATE_TITLES,
                                      "title is identical to " +
                                          std::to_string(members.size() - 1) +
                                          " other requirement(s): " + join(others, ", ")));
    }
  }

  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (*a.requirement_id != *b.requirement_id) return *a.requirement_id < *b.requirement_id;
    return *a.criterion < *b.criterion;
  });
  return findings;
}

std::string quality_prompt(const Manifest& manifest) {
  std::string prompt = "# Requirement quality review\n\nYou are reviewing " +
                       std::to_string(manifest.requirements.size()) + " requirement(s) from ";
  prompt += R"(`zandrel.toml` against a quality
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
  // Lists requirements the title checks skip as well, so the number of sections agrees with the
  // count in the opening sentence.
  for (const Requirement& req : manifest.requirements) {
    prompt += "### " + stream_text(req.id) + "\n";
    prompt += "- Title: " + (req.title ? stream_text(*req.title) : "(missing)") + "\n";
    prompt += "- Required stages: " + join(req.required_stages, ", ") + "\n\n";
  }
  prompt += R"(## How to report back

For every (requirement, failing criterion) pair, emit one finding:

    {
      "code": "requirement_quality",
      "requirementId": )";
  // The raw text before this stops just after "requirementId": so that the samples become its
  // value. The four criteria that follow repeat the rubric's names and must change with them.
  prompt += sample_ids(manifest) + R"(,
      "criterion": "singular" | "verifiable" | "atomic" | "active-voice",
      "message": "<short reason>",
      "suggestedRevision": "<optional rewrite>"
    }

Wrap your response as { "findings": [ ... ] } listing only your concerns; the
deterministic findings above don't need to be repeated.
)";
  return prompt;
}

// [impl->ZR-LINT-001]
LintResult run(const Manifest& manifest) {
  LintResult result;
  result.findings = title_findings(manifest);
  result.agent_prompt = quality_prompt(manifest);
  // Counts requirements without a usable title too, although they produce no findings.
  result.requirement_count = manifest.requirements.size();
  return result;
}

}  // namespace zandrel::lint
