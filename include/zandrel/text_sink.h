// Where a document goes when it is written in pieces rather than returned
// whole, so that a large one never sits in memory at once.
#pragma once

#include <functional>
#include <string_view>

namespace zandrel {

// Receives a document in pieces, in order; the pieces together are the
// document. A sink that cannot pass a piece on keeps the failure to itself:
// the writer goes on, and the caller asks the sink afterwards.
using TextSink = std::function<void(std::string_view piece)>;

}  // namespace zandrel
