// Placeholder: replaced by the real implementation.
#include "trace/trace.h"

namespace zandrel {
bool RequirementTrace::is_complete() const  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
bool finding_less(const Finding&, const Finding&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
TraceSummary TraceReport::summary() const  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
TraceReport build_trace(const Manifest&, const ScanResult&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string missing_stage_message(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
