// A lookup from requirement id to the entry that holds it, built once per
// trace. It is kept compact (ids packed into one buffer, a flat table of
// small slots) so that a million lookups from a large scan stay within the
// processor's caches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

class IdIndex {
 public:
  // Indexes `ids[k]` under the value k. With an id given twice, the first
  // one wins.
  explicit IdIndex(const std::vector<std::string_view>& ids);

  // The value of `id`, or nothing when it is not indexed.
  std::optional<size_t> find(std::string_view id) const;

  // Asks the processor to fetch the slot `id` hashes to.
  void prefetch(std::string_view id) const;

 private:
  struct Slot {
    uint32_t tag = 0;        // high bits of the id's hash
    uint32_t value = EMPTY;  // EMPTY marks a free slot
  };
  static constexpr uint32_t EMPTY = UINT32_MAX;

  std::string_view id_at(uint32_t value) const;

  std::vector<Slot> slots_;  // linear probing; size a power of two
  size_t mask_ = 0;
  std::string packed_;           // every id, back to back
  std::vector<uint32_t> begin_;  // begin_[k], begin_[k + 1]: where id k lies in packed_
};

}  // namespace zandrel
