#include "zandrel/finding.h"

#include <tuple>

namespace zandrel {

bool finding_less(const Finding& a, const Finding& b) {
  // std::optional orders an absent value before any present one.
  return std::tie(a.code, a.requirement_id, a.path, a.line, a.stage) <
         std::tie(b.code, b.requirement_id, b.path, b.line, b.stage);
}

}  // namespace zandrel
