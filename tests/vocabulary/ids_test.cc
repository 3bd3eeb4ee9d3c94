// The requirement id grammar with its prefixes, and what a manifest may give
// as a prefix.
#include "vocabulary/ids.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "zandrel/vocabulary.h"

namespace zandrel {
namespace {

TEST(TagTest, RequirementIdGrammar) {
  struct Case {
    std::string_view input;
    bool valid;
  };
  const Case cases[] = {
      {"REQ-A", true},
      {"REQ-A-001", true},
      {"REQ-LOGIN-001-V2", true},
      {"REQ-001", true},  // a remainder of digits only
      {"REQ-", false},
      {"REQ--A", false},
      {"REQ-A-", false},
      {"REQ-A--B", false},
      {"REQ-a", false},
      {"FOO-A", false},
      {"req-A", false},
      {"", false},
      {"REQ", false},
      {"REQ-A_B", false},
      {"REQ-A B", false},
      {"REQ-\u00C9", false},        // a capital letter outside ASCII
      {"REQ-\u0661\u0662", false},  // digits of another script
      {" REQ-A", false},
      {"REQ-A ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_req_id(c.input), c.valid) << c.input;
  }
}

TEST(TagTest, RequirementIdGrammarWithOtherPrefixes) {
  const std::vector<std::string> prefixes = {"SWR-", "SYS_", "REQ-A-"};
  struct Case {
    std::string_view input;
    bool valid;
  };
  const Case cases[] = {
      {"SWR-001", true},  {"SYS_12", true},
      {"SYS_1-2", true},  {"REQ-A-1", true},  // through "REQ-A-"
      {"REQ-A", false},                       // "REQ-" is not among the prefixes
      {"SWR-", false},                        // a prefix alone
      {"SWR--1", false},  {"SWR-1-", false},
      {"SWR_1", false},   {"swr-1", false},  // prefixes are case-sensitive
      {"SWR-a", false},                      // the rest keeps its grammar
      {"SYS_A_B", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_req_id(c.input, prefixes), c.valid) << c.input;
  }
  EXPECT_FALSE(is_valid_req_id("REQ-A", std::vector<std::string>{}));
  EXPECT_EQ(std::vector<std::string>(default_id_prefixes().begin(), default_id_prefixes().end()),
            std::vector<std::string>{"REQ-"});
}

TEST(IdPrefixTest, PrefixGrammar) {
  for (std::string_view prefix : {"REQ-", "A", "z", "Sys.Req_1-", "a.b.c."}) {
    EXPECT_TRUE(is_valid_id_prefix(prefix)) << prefix;
  }
}

TEST(IdPrefixTest, BadPrefixes) {
  for (std::string_view prefix :
       {"", "1REQ-", "-REQ", ".a", "_a", "RE Q-", "REQ>", "REQ[", "REQ]", "R\xC3\xA9Q-", "REQ/"}) {
    EXPECT_FALSE(is_valid_id_prefix(prefix)) << prefix;
  }
}

}  // namespace
}  // namespace zandrel
