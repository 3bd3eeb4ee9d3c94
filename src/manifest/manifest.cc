// Placeholder: replaced by the real implementation.
#include "manifest/manifest.h"

namespace zandrel {
std::optional<Priority> parse_priority(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string_view label(Priority)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
Result<Manifest, ManifestError> load(const std::filesystem::path&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::vector<std::string> all_stages(const Manifest&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
bool is_valid_custom_stage_name(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
bool is_valid_type_name(std::string_view)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
