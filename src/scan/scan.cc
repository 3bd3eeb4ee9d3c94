// Placeholder: replaced by the real implementation.
#include "scan/scan.h"
#include "common/check.h"

namespace zandrel {
ScanResult scan_tree(const std::filesystem::path&, const std::vector<std::filesystem::path>&, const std::vector<std::string>&, const StageSet&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
ScanResult scan_file(std::string_view, Lang, std::string_view, const StageSet&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
std::string relative_path(const std::filesystem::path&, const std::filesystem::path&)  { ::zandrel::fatal_invariant("not implemented", __FILE__, __LINE__); }
}  // namespace zandrel
