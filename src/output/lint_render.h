// Renderings of the title lint: the text listing and the JSON document of
// `zandrel lint`.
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

}  // namespace zandrel
