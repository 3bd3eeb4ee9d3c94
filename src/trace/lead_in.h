// The lines that may stand between a tag and the test it is written above:
// blank lines, comments, decorators and attributes. Internal to the trace
// module.
#pragma once

#include <string_view>
#include <vector>

#include "zandrel/vocabulary.h"

namespace zandrel {

// One flag per line of `text` (line 1 first): true when the line is blank,
// holds only comments of `lang`, or is part of a decorator ("@name...") or
// an attribute ("#[...]", "[[...]]"), a decorator or attribute running on
// over the following lines while its brackets are open. Cannot fail.
std::vector<bool> lead_in_lines(std::string_view text, Lang lang);

}  // namespace zandrel
