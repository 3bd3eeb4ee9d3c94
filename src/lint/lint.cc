// Placeholder: replaced by the real implementation.
#include "lint/lint.h"

namespace zandrel {
lint::LintResult lint::run(const Manifest&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::vector<Finding> lint::title_findings(const Manifest&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string lint::quality_prompt(const Manifest&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
