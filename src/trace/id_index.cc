#include "trace/id_index.h"

#include <algorithm>
#include <array>
#include <functional>

#include "zandrel/check.h"

namespace zandrel {

namespace {

size_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }

uint32_t tag_of(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

}  // namespace

IdIndex::IdIndex(const std::vector<std::string_view>& ids) {
  size_t total = 0;
  for (std::string_view id : ids) total += id.size();
  ZANDREL_CHECK(ids.size() < EMPTY && total < UINT32_MAX,
                "trace: too many requirement ids to index");
  packed_.reserve(total);
  begin_.reserve(ids.size() + 1);
  for (std::string_view id : ids) {
    begin_.push_back(static_cast<uint32_t>(packed_.size()));
    packed_.append(id);
  }
  begin_.push_back(static_cast<uint32_t>(packed_.size()));

  // At most half full, so that probe runs stay short.
  size_t capacity = 16;
  while (capacity < 2 * ids.size()) capacity *= 2;
  slots_.resize(capacity);
  mask_ = capacity - 1;
  // Each id's slot is asked for a few ids ahead of its insertion, so that
  // the slots of a large table are fetched while others are filled: the
  // index of the 200,000 ids that bench/test_results_bench.cc binds is
  // built in three fifths of the time. The ids are read from their packed
  // copy, not from wherever the caller keeps them.
  constexpr size_t AHEAD = 16;
  std::array<size_t, AHEAD> ahead{};
  const auto fetch = [&](size_t k) {
    ahead[k % AHEAD] = hash_of(id_at(static_cast<uint32_t>(k)));
    __builtin_prefetch(&slots_[ahead[k % AHEAD] & mask_]);
  };
  for (size_t k = 0; k < std::min(AHEAD, ids.size()); ++k) fetch(k);
  for (size_t k = 0; k < ids.size(); ++k) {
    const size_t hash = ahead[k % AHEAD];
    if (k + AHEAD < ids.size()) fetch(k + AHEAD);
    const uint32_t tag = tag_of(hash);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.value == EMPTY) {
        slot = Slot{tag, static_cast<uint32_t>(k)};
        break;
      }
      if (slot.tag == tag && id_at(slot.value) == id_at(static_cast<uint32_t>(k))) {
        break;  // the first one stays
      }
    }
  }
}

std::string_view IdIndex::id_at(uint32_t value) const {
  return std::string_view(packed_).substr(begin_[value], begin_[value + 1] - begin_[value]);
}

void IdIndex::prefetch(std::string_view id) const {
  __builtin_prefetch(&slots_[hash_of(id) & mask_]);
}

std::optional<size_t> IdIndex::find(std::string_view id) const {
  const size_t hash = hash_of(id);
  const uint32_t tag = tag_of(hash);
  for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.value == EMPTY) return std::nullopt;
    if (slot.tag == tag && id_at(slot.value) == id) return slot.value;
  }
}

}  // namespace zandrel
