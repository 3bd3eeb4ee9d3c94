// Placeholder: replaced by the real implementation.
#include "review/review.h"

namespace zandrel {
review::ReviewResult review::run(const TraceReport&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string review::placement_prompt(const std::vector<RequirementTrace>&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
