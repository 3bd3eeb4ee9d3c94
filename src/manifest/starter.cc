#include "manifest/starter.h"

#include "zandrel/check.h"

namespace zandrel {
namespace {

constexpr std::string_view HEADER =
    R"(# zandrel.toml: the requirements of this repository and where their evidence
# is looked for. Written by `zandrel init`; edit it to fit the repository.
#
# Evidence is a tag in a comment next to the work that fulfils a requirement,
# naming a stage and a requirement id:
#   // [impl->REQ-EXAMPLE-001]        (C, C++, Rust, JavaScript, TypeScript)
#   # [unit->REQ-EXAMPLE-001]         (Python, CMake, YAML, shell)
#   [doc->REQ-EXAMPLE-001]            (anywhere in Markdown)
# `zandrel check` reports every requirement with the stages it covers.

[scan]
# Trees to scan, relative to the directory of this file.
roots = ["."]
# Paths that are never read: version control, build output, installed
# dependencies and vendored code. Patterns match whole repository-relative
# paths; "**" stands for any number of directories.
exclude = [
)";

constexpr std::string_view SCAN_AND_POLICY = R"(]
# More file types and the comment rule to read them with (c, hash, python,
# markdown, tla):
# extensions = { java = "c", go = "c", Makefile = "hash" }
# The prefixes a tag's id may start with (default "REQ-"):
# id_prefixes = ["REQ-"]
# Scan only the files git tracks, so untracked output never counts:
# git_tracked_only = true

[policy]
# The stages every requirement must cover unless it names its own. The
# built-in stages are doc, impl, unit and int.
required_stages = ["doc", "impl", "unit"]

[types]
# Kinds of requirement; a requirement names one with `type`.
FR = { description = "Functional requirement" }

# A stage of your own, for evidence the built-in stages do not cover. A
# requirement that lists it in required_stages needs a tag or a sign-off.
[stages.qc]
description = "Sign-off by a QC engineer"
)";

// The example requirement and sign-off; every line after the first is
// commented out when `active` is false.
std::string example(bool active) {
  const std::string mark = active ? "" : "# ";
  std::string text =
      "\n# One table per requirement: an id, a title of 3 to 25 words, and optionally a\n"
      "# type, a priority (must, should or could) and its own required stages.\n";
  text += mark + "[[requirements]]\n";
  text += mark + "id = \"" + std::string(STARTER_EXAMPLE_ID) + "\"\n";
  text += mark + "title = \"Users sign in with their email address\"\n";
  text += mark + "type = \"FR\"\n";
  text += mark + "priority = \"must\"\n";
  text += "# required_stages = [\"doc\", \"impl\", \"unit\", \"qc\"]\n";
  text +=
      "\n# Evidence kept outside the repository, such as a QC report:\n"
      "# [[signoffs]]\n"
      "# requirement = \"" +
      std::string(STARTER_EXAMPLE_ID) +
      "\"\n"
      "# stage = \"qc\"\n"
      "# url = \"https://qa.example.com/reports/123\"\n";
  return text;
}

// True when `id` can stand in a TOML basic string as it is: letters, digits,
// "-", "_" and "." only, as every requirement id a tag can name.
bool is_plain_id(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string starter_title(std::string_view id) {
  return "TODO: say what " + std::string(id) + " requires";
}

std::string starter_manifest(std::span<const std::string> tagged_ids) {
  std::string text(HEADER);
  for (const std::string_view pattern : STARTER_EXCLUDES) {
    text += "  \"" + std::string(pattern) + "\",\n";
  }
  text += SCAN_AND_POLICY;
  text += example(tagged_ids.empty());
  if (tagged_ids.empty()) return text;
  text +=
      "\n# The requirement ids that tags in this repository already use. Write each\n"
      "# one's title; until then `zandrel lint` reports the placeholder.\n";
  for (const std::string& id : tagged_ids) {
    ZANDREL_CHECK(is_plain_id(id), "a starter requirement id that TOML would need escaped");
    text += "\n[[requirements]]\n";
    text += "id = \"" + id + "\"\n";
    text += "title = \"" + starter_title(id) + "\"\n";
  }
  return text;
}

}  // namespace zandrel
