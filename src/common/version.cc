/*
 * Returns ZANDREL_VERSION_STRING as a view, so callers get no copy.
 */
#include "zandrel/version.h"

namespace zandrel {

std::string_view version() { return ZANDREL_VERSION_STRING; }

}  // namespace zandrel
