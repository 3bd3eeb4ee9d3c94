// Renderings of the title lint: the text listing, the JSON document and the
// review prompt of `zandrel lint`.
#pragma once

#include <string>

#include "zandrel/lint.h"

namespace zandrel {

// One line per finding (as `finding_text` writes it), then
// "N requirement(s), F finding(s)". Cannot fail.
std::string render_lint_text(const lint::LintResult& result);

// {"requirementCount", "findingCount", "findings"} pretty-printed like the
// trace document, with a trailing line feed. Cannot fail.
std::string render_lint_json(const lint::LintResult& result);

// What `zandrel lint --format prompt` prints: the text listing of the
// findings (render_lint_text, with repository text escaped as there), one
// empty line, then the review prompt, which refers to those findings as
// "above". Cannot fail.
std::string render_lint_prompt(const lint::LintResult& result);

}  // namespace zandrel
