// Placeholder: replaced by the real implementation.
#include "scan/tag.h"
#include "common/check.h"

namespace zandrel {
bool is_valid_req_id(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
StageSet builtin_stage_set()  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::vector<std::string_view> find_tag_tokens(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
bool is_tag_shaped(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
TagClass classify_tag(std::string_view, const StageSet&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
