// The check report as a Markdown summary for a pull request or a CI job's
// summary page ($GITHUB_STEP_SUMMARY): the verdict, coverage by stage and by
// type, the incomplete requirements, then the other findings. Its size is
// bounded whatever the repository holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zandrel/output/formats.h"

namespace zandrel {

// The most bytes `render_markdown` ever returns: under 1 MiB, the limit of a
// job summary.
inline constexpr size_t MARKDOWN_MAX_BYTES = 1000 * 1000;

// `text` as inline Markdown that shows `text` and starts no markup and no
// link: every character that Markdown or HTML gives a meaning inside a line
// ("\", "`", "*", "_", "[", "]", "<", ">", "&", "|", "~", "$", "#") escaped
// with a backslash; line feed, carriage return, tab and the line and
// paragraph separators (U+2028, U+2029) as a space, so that a value cannot
// end its line or table row; other control characters (C0, DEL, C1), the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069) and invalid UTF-8 sequences as U+FFFD; and a zero-width space
// (U+200B) before the ":" of "scheme://", the "." of "www." (any case) and
// an "@" that follows a character other than a space, so that no renderer
// of GitHub Flavored Markdown (GitHub's, GitLab's) turns a URL, a www.
// address or an e-mail address into a link. Cannot fail.
std::string markdown_escape(std::string_view text);

// The Markdown summary of `context.report`, ending in a line feed: a heading
// (with `context.title` when it is set), the verdict (with how many findings
// are new when `context.new_findings` is set; when `context.verdict` is set,
// it is the gate's, opened by "Pass:", "Fail:" or "Report only:" after a
// check mark, a cross or an information sign, where otherwise the mark is
// judged from the findings), a coverage table per stage
// (required, covered, percent) and, when some requirement has a type, per
// type; then the incomplete requirements, most important first, with their
// missing stages; then the findings that are not a missing stage listed
// above; then the tool version and `context.revision` when set. Repository
// text is escaped by `markdown_escape` and cut to a bounded length; long
// tables and lists stop with an "and N more" line, so the result never
// exceeds MARKDOWN_MAX_BYTES. `context.new_findings`, when set, must hold one
// flag per finding (a broken invariant if not). Cannot fail.
std::string render_markdown(const ReportContext& context);

}  // namespace zandrel
