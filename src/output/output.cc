// Placeholder: replaced by the real implementation.
#include "output/output.h"

namespace zandrel {
std::string render_json(const TraceReport&, const std::vector<const RequirementTrace*>&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string render_json_with_findings(const TraceReport&, const std::vector<const RequirementTrace*>&, const std::vector<const Finding*>&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::map<std::string, uint64_t> counts_by_type(const std::vector<RequirementTrace>&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string render_requirement_text(const RequirementTrace&, const std::vector<const Finding*>&, const std::vector<std::string>&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string finding_text(const Finding&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
