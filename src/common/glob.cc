// Placeholder: replaced by the real implementation.
#include "common/glob.h"
#include "common/check.h"

namespace zandrel {
std::optional<Glob> Glob::compile(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
bool Glob::matches(std::string_view) const  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
