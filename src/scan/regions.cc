// Placeholder: replaced by the real implementation.
#include "scan/regions.h"
#include "common/check.h"

namespace zandrel {
std::string_view lang_name(Lang)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::optional<Lang> lang_for(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
CommentRegions comment_regions(std::string_view, Lang, bool)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
PythonRegions python_regions(std::string_view, const std::optional<std::string>&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
