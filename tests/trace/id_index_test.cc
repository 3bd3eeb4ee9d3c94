// The id lookup the trace builder files a large scan's hits with.
#include "trace/id_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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
  const std::string_view absent[] = {"",      "REQ-",   "REQ-3000", "REQ-1 ",
                                     "req-1", "REQ-01", "REQ-12345"};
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

  // Far apart too, beyond the ids the index hashes ahead while it is built.
  std::vector<std::string> storage;
  for (int i = 0; i < 40; ++i) storage.push_back("REQ-" + std::to_string(i));
  storage.push_back("REQ-3");
  const IdIndex far(std::vector<std::string_view>(storage.begin(), storage.end()));
  EXPECT_EQ(far.find("REQ-3"), 3u);
  EXPECT_EQ(far.find("REQ-39"), 39u);
}

// The first wrong answer of an index over `count` ids, or an empty text when
// it finds every id it holds and answers "absent" for every other.
std::string first_wrong_answer(size_t count) {
  std::vector<std::string> storage;
  for (size_t i = 0; i < count; ++i) storage.push_back("REQ-" + std::to_string(i));
  const std::vector<std::string_view> ids(storage.begin(), storage.end());
  const IdIndex index(ids);
  const std::string where = " with " + std::to_string(count) + " ids";
  for (size_t k = 0; k < count; ++k) {
    if (index.find(ids[k]) != k) return "'" + storage[k] + "' not found" + where;
  }
  std::vector<std::string> absent = {"", "REQ-", "req-0", "REQ-0 "};
  for (size_t i = count; i < count + 40; ++i) absent.push_back("REQ-" + std::to_string(i));
  for (const std::string& id : absent) {
    if (index.find(id) != std::nullopt) return "'" + id + "' found" + where;
  }
  return "";
}

// Ends the child process of the test below when its lookups hang.
void report_hang(int) {
  constexpr std::string_view MESSAGE = "a lookup never ended\n";
  (void)!::write(STDERR_FILENO, MESSAGE.data(), MESSAGE.size());
  std::_Exit(1);
}

// Every size of table the index picks, filled to its limit and one past:
// an undeclared id must still meet a free slot that ends its probe. A full
// table would never answer, so the lookups run in a child process that an
// alarm ends should they hang, long after they should have finished.
TEST(IdIndexDeathTest, UndeclaredIdIsAbsentWhateverTheNumberOfIds) {
  EXPECT_EXIT(
      {
        std::signal(SIGALRM, report_hang);
        ::alarm(20);
        for (size_t count = 0; count <= 130; ++count) {
          const std::string wrong = first_wrong_answer(count);
          if (!wrong.empty()) {
            std::fprintf(stderr, "%s\n", wrong.c_str());
            std::_Exit(1);
          }
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zandrel
