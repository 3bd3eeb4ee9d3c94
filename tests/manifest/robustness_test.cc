// Hostile and very large manifests: an error or a result, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/read_file.h"
#include "manifest/temp_repo.h"
#include "zandrel/manifest.h"

namespace zandrel {
namespace {

using testing_support::TempRepo;

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The pieces one after another. Built by appending: g++ 12 warns falsely
// (-Wrestrict) inside libstdc++ on `"literal" + std::string` at -O2.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}

std::string too_deep_at(size_t line) {
  return "manifest_error: cannot parse zandrel.toml (tables and arrays nested deeper than 256 "
         "levels at line " +
         std::to_string(line) + ")";
}

constexpr size_t DEEP = 100000;

struct DeepCase {
  std::string name;
  std::string toml;
  size_t line;
};

TEST(ManifestRobustness, DotsInsideStringsAndCommentsAreNotNesting) {
  TempRepo t;
  const std::string dots = repeat(".", DEEP);
  const std::string cases[] = {
      "# " + dots + "\n",
      "[[requirements]]\nid = \"A\"\ntitle = \"" + dots + "\"\n",
      "[[requirements]]\nid = \"A\"\ntitle = '" + dots + "'\n",
      "[[requirements]]\nid = \"A\"\ntitle = \"\"\"\n\"" + dots + "\\\"\"\"\n" + dots + "\"\"\"\n",
      "[[requirements]]\nid = \"A\"\ntitle = '''\n'" + dots + "''\n" + dots + "'''\n",
      "[scan]\nexclude = [" + repeat("\"a.b\", ", 5000) + "]\n",
      "x = [" + repeat("1.5, ", 5000) + "]\n",
      "[\"" + dots + "\"]\n",
      // Reasonable depth is fine.
      repeat("k.", 50) + "v = 1\n",
      "x = " + repeat("[", 60) + repeat("]", 60) + "\n",
  };
  for (const std::string& c : cases) {
    auto loaded = load_text(c, t.base());
    EXPECT_TRUE(loaded.ok()) << c.substr(0, 60) << ": " << loaded.error().message;
  }
}

std::string many_requirements(size_t count) {
  std::string text = "[types.FR]\n[stages.qc]\n";
  text.reserve(count * 80);
  for (size_t i = 0; i < count; ++i) {
    text += "[[requirements]]\nid = \"REQ-" + std::to_string(i) +
            "\"\ntitle = \"t\"\ntype = \"FR\"\nrequired_stages = [\"doc\", \"qc\"]\n";
  }
  return text;
}

TEST(ManifestRobustness, HundredThousandRequirementsLoad) {
  TempRepo t;
  auto loaded = load_text(many_requirements(100000), t.base());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_EQ(loaded.value().requirements.size(), 100000u);
  EXPECT_EQ(loaded.value().requirements.back().id, "REQ-99999");

  auto duplicated =
      load_text(many_requirements(100000) + "[[requirements]]\nid = \"REQ-0\"\n", t.base());
  ASSERT_FALSE(duplicated.ok());
  EXPECT_EQ(duplicated.error().message, "manifest_error: duplicate requirement id 'REQ-0'");
}

// ---- regression ----

// The TOML reader caps nested values but not dotted keys or headers, and
// recursed off the end of the stack on them before the guard existed.
TEST(ManifestRobustness, DeepNestingIsRefusedWithALocatedParseError) {
  TempRepo t;
  const DeepCase cases[] = {
      {"dotted key", cat({repeat("a.", DEEP), "b = 1\n"}), 1},
      {"table header", cat({"[", repeat("a.", DEEP), "b]\n"}), 1},
      {"array-of-tables header", cat({"\n[[", repeat("a.", DEEP), "b]]\n"}), 2},
      {"dotted key inside an inline table", cat({"x = { ", repeat("a.", DEEP), "b = 1 }\n"}), 1},
      {"nested inline tables", cat({"x = ", repeat("{a=", DEEP), "1", repeat("}", DEEP), "\n"}), 1},
      {"nested arrays", cat({"x = ", repeat("[", DEEP), repeat("]", DEEP), "\n"}), 1},
      {"array spread over lines", cat({"x = [\n", repeat("[\n", DEEP), "]\n"}), 2 + 126},
      {"dotted key under a section",
       cat({"[[requirements]]\nid = \"A\"\n", repeat("x.", DEEP), "y = 1\n"}), 3},
      {"line counted through multi-line strings and comments",
       cat({"t = \"\"\"\n.\n\"\"\" # c\nu = '''\n'''\n", repeat("a.", DEEP), "b = 1\n"}), 6},
      // A string's end must be found where the reader finds it, or the
      // nesting after it would hide inside a supposed string.
      {"after an escaped backslash", cat({"t = \"a\\\\\"\n", repeat("a.", DEEP), "b = 1\n"}), 2},
      {"after a literal string ending in a backslash",
       cat({"t = 'a\\'\n", repeat("a.", DEEP), "b=1\n"}), 2},
      {"after a multi-line string closed by five quotes",
       cat({"t = \"\"\"a\"\"\"\"\"\n", repeat("a.", DEEP), "b = 1\n"}), 2},
  };
  for (const DeepCase& c : cases) {
    auto loaded = load_text(c.toml, t.base());
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, too_deep_at(c.line)) << c.name;
  }
}

// A manifest that is a FIFO made `load` wait forever for a writer, and one
// that is a link to a device endless like /dev/zero grew memory until the
// process died. Both are read failures now, as is a manifest too large to
// hold, refused by its size before it is read.
TEST(ManifestRobustness, ManifestThatIsNoRegularFileOrTooLargeIsAReadFailure) {
  TempRepo t;
  ::alarm(20);  // a regression that waits ends the test program instead of hanging it
  const std::filesystem::path fifo = t.dir("fifo");
  ASSERT_EQ(::mkfifo((fifo / "zandrel.toml").c_str(), 0600), 0);
  const std::filesystem::path device = t.dir("device");
  std::filesystem::create_symlink("/dev/null", device / "zandrel.toml");
  const std::filesystem::path huge = t.dir("huge");
  t.file("huge/zandrel.toml", "");
  ASSERT_EQ(::truncate((huge / "zandrel.toml").c_str(), MAX_INPUT_BYTES + 1), 0);

  struct Case {
    std::string_view name;
    std::filesystem::path root;
    std::string_view message;
  };
  const Case cases[] = {
      {"FIFO", fifo, "manifest_error: cannot read zandrel.toml (not a regular file)"},
      {"link to a device", device, "manifest_error: cannot read zandrel.toml (not a regular file)"},
      {"over 256 MiB", huge, "manifest_error: cannot read zandrel.toml (larger than 256 MiB)"},
  };
  for (const Case& c : cases) {
    auto loaded = load(c.root);
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message, c.message) << c.name;
  }
  ::alarm(0);
}

}  // namespace
}  // namespace zandrel
