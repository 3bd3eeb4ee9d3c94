// The id lookup the trace builder files a large scan's hits with.
#include "trace/id_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandrel {
namespace {

TEST(IdIndexTest, FindsEveryIdAndNothingElse) {
  // Enough ids that probe runs collide and wrap around the table.
  std::vector<std::string> storage;
  for (int i = 0; i < 3000; ++i) storage.push_back("REQ-" + std::to_string(i));
  const std::vector<std::string_view> ids(storage.begin(), storage.end());
  const IdIndex index(ids);

  for (size_t k = 0; k < ids.size(); ++k) {
    ASSERT_EQ(index.find(ids[k]), k) << ids[k];
  }
  const std::string_view absent[] = {"", "REQ-", "REQ-3000", "REQ-1 ", "req-1", "REQ-01", "REQ-12345"};
  for (std::string_view id : absent) {
    EXPECT_EQ(index.find(id), std::nullopt) << "'" << id << "'";
  }
}

TEST(IdIndexTest, PrefixesAreDifferentIds) {
  const IdIndex index({"REQ-A", "REQ-A-001", "REQ-A-0010"});
  EXPECT_EQ(index.find("REQ-A"), 0u);
  EXPECT_EQ(index.find("REQ-A-001"), 1u);
  EXPECT_EQ(index.find("REQ-A-0010"), 2u);
  EXPECT_EQ(index.find("REQ-A-00"), std::nullopt);
}

TEST(IdIndexTest, FirstOfRepeatedIdsWinsAndEmptyIndexFindsNothing) {
  const IdIndex index({"REQ-B", "REQ-A", "REQ-B"});
  EXPECT_EQ(index.find("REQ-B"), 0u);
  EXPECT_EQ(index.find("REQ-A"), 1u);
  EXPECT_EQ(IdIndex({}).find("REQ-A"), std::nullopt);
}

}  // namespace
}  // namespace zandrel
