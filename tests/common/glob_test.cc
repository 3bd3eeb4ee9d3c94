#include "common/glob.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zandrel {
namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view path;
  bool matches;
};

TEST(GlobTest, MatchesWholePathsByElement) {
  const MatchCase cases[] = {
      // Literals: anchored at both ends, case-sensitive.
      {"README.md", "README.md", true},
      {"README.md", "readme.md", false},
      {"README.md", "docs/README.md", false},
      {"README.md", "README.md.bak", false},
      {"a.md", "aXmd", false},
      {"", "", true},
      {"", "a", false},
      // "?" is exactly one character, "/" included.
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?b", "a/b", true},
      // "*" is any run, "/" and a leading "." included.
      {"*", "", true},
      {"*", "a/b/c", true},
      {"docs/plans/*", "docs/plans/a.md", true},
      {"docs/plans/*", "docs/plans/sub/b.md", true},
      {"docs/plans/*", "docs/plans", false},
      {"docs/plans/*", "docs/plansx/a.md", false},
      {"*.md", "a.md", true},
      {"*.md", "docs/deep/a.md", true},
      {"*.md", ".md", true},
      {"*.md", "a.mdx", false},
      {"a/*/b", "a/b", false},
      {"a/*/b", "a/x/y/b", true},
      {"*a*b", "xaybzb", true},
      {"*a*b", "xaybzbc", false},
      // "**" as a whole component: any number of whole components.
      {"**", "", true},
      {"**", "a/b/c", true},
      {"vendor/**", "vendor/a", true},
      {"vendor/**", "vendor/a/b/c.rs", true},
      {"vendor/**", "vendor", false},
      {"vendor/**", "vendorx/a", false},
      {"**/x", "x", true},
      {"**/x", "d/e/x", true},
      {"**/x", "dx", false},
      {"**/x", "d/ex", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false},
      {"a/**/b", "a/xb", false},
      {"a/**/b", "ax/b", false},
      {"**/*.rs", "main.rs", true},
      {"**/*.rs", "src/a/main.rs", true},
      {"a/**/**/b", "a/b", true},
      {"a/**/", "a/", true},
      {"a/**/", "a/x/", true},
      {"a/**/", "a/x", false},
      // Classes: members, ranges, negation.
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "/x", true},
      {"[z-a]", "m", false},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[]]", "]", true},
      {"[]]", "a", false},
      {"[!]]", "a", true},
      {"[!]]", "]", false},
      {"[]-a]", "^", true},  // the range from "]" to "a"
      {"[*]", "*", true},
      {"[*]", "x", false},
      {"[[]", "[", true},
      {"[?]", "a", false},
      {"[a/b]", "/", true},
      {"x[0-9][0-9]", "x42", true},
      {"x[0-9][0-9]", "x4", false},
      // Characters are code points, not bytes.
      {"?", "\u00E9", true},
      {"??", "\u00E9", false},
      {"caf?", "caf\u00E9", true},
      {"[\u00E9]", "\u00E9", true},
      {"[\u00E0-\u00EA]", "\u00E9", true},
      {"[\u00E0-\u00EA]", "e", false},
      {"[!\u00E9]", "\u00E8", true},
      {"?", "\U0001F600", true},
      // An invalid byte is one character equal only to itself.
      {"?", "\xFF", true},
      {"??", "\xC3\xFF", true},
      {"\xFF", "\xFF", true},
      {"\xFE", "\xFF", false},
      {"*.md", "\xFF.md", true},
      // The literal parts of a pattern, multi-byte and invalid characters
      // among them, are looked for as they are written in the path.
      {"*caf\u00E9*", "x/caf\u00E9/y", true},
      {"*caf\u00E9*", "x/cafe/y", false},
      {"??\u00E9", "xy\u00E9", true},
      {"*\xFF\xFEz*", "a\xFF\xFEz", true},
      {"*\xFF\xFEz*", "a\xFFz", false},
      {"a*/longer-part/*", "a/longer-part/b", true},
      {"a*/longer-part/*", "a/longer-par/b", false},
  };
  for (const MatchCase& c : cases) {
    const auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << "pattern: " << c.pattern;
    EXPECT_EQ(glob->matches(c.path), c.matches) << "pattern: " << c.pattern << " path: " << c.path;
  }
}

// Patterns of a literal text with a wildcard before and/or a "*" after are
// answered by comparing bytes; each case states the answer and is also held
// against the general matcher. The bytes that are not UTF-8 check that a
// comparison of bytes never splits or joins a character the matcher sees.
TEST(GlobTest, SimpleShapesAnswerLikeTheGeneralMatcher) {
  const MatchCase cases[] = {
      // A literal suffix after a leading run; "*" runs over "/".
      {"**/*.pyc", "a.pyc", true},
      {"**/*.pyc", "x/y/a.pyc", true},
      {"**/*.pyc", ".pyc", true},
      {"**/*.pyc", "a.pyc/b", false},
      {"**/*.pyc", "a.pyC", false},
      {"*/x", "a/b/x", true},
      {"*/x", "x", false},
      // A literal component anywhere.
      {"**/__pycache__/**", "__pycache__/x", true},
      {"**/__pycache__/**", "a/__pycache__/b/c", true},
      {"**/__pycache__/**", "a/__pycache__/", true},
      {"**/__pycache__/**", "a/x__pycache__/b", false},
      {"**/__pycache__/**", "x__pycache__/__pycache__/b", true},
      {"**/__pycache__/**", "__pycache__", false},
      {"**/foo", "foo", true},
      {"**/foo", "a/b/foo", true},
      {"**/foo", "a//foo", true},
      {"**/foo", "afoo", false},
      {"**/foo", "a/foo/", false},
      // A literal prefix, and a text anywhere.
      {"vendor/**", "vendor/a", true},
      {"vendor/**", "vendor/", true},
      {"vendor/**", "vendor", false},
      {"vendor/**", "vendors/a", false},
      {"*foo*", "a/foo/b", true},
      {"*foo*", "fo", false},
      // Wildcards with no text between them.
      {"**", "", true},
      {"**", "a/b", true},
      {"**/", "", true},
      {"**/", "a/b/", true},
      {"**/", "a", false},
      {"**/**", "a", true},
      // Characters of more than one byte.
      {"**/caf\u00E9", "x/caf\u00E9", true},
      {"caf\u00E9*", "caf\u00E9/x", true},
      {"*\u00E9", "x\u00E9", true},
      {"\u00E9*", "\u00E9\x80", true},  // the path's lone 0x80 follows a whole character
      // Bytes that are not UTF-8, in the path and in the pattern.
      {"**/*.pyc", "\xFF/a.pyc", true},
      {"**/*.pyc", "a\xE2\x82.pyc", true},
      {"a\xFF", "a\xFF", true},
      {"a\xFF", "a\xFE", false},
      {"*\xC3", "a\xC3", true},
      {"*\x80", "a\x80", true},
      {"*\x80", "\xC3\x80", false},  // the path's 0x80 ends the character "\u00C0"
      {"*\xA9", "x\u00E9", false},
      {"*\x80x*", "a\x80xb", true},
      {"*\x80x*", "\xC3\x80xb", false},
      {"**/\x80", "a/\x80", true},
      {"**/\x80", "\xC3\x80", false},
      {"a\xC3*", "a\xC3x", true},
      {"a\xC3*", "a\xC3\x80", false},  // the path holds "\u00C0", not a lone 0xC3
      {"**/a\xC3/**", "a\xC3/b", true},
      {"**/a\xC3/**", "x/a\xC3\x80/b", false},
  };
  for (const MatchCase& c : cases) {
    const auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern;
    EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern << " vs " << c.path;
    EXPECT_EQ(glob->matches_general(c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(GlobTest, RejectsMalformedPatterns) {
  const std::string_view malformed[] = {
      // Three or more stars in a row.
      "***",
      "a/***",
      "***/a",
      "a****b",
      "**/***",
      // "**" that is not a whole component.
      "a**",
      "**b",
      "a/**b",
      "a**/b",
      "src/**.rs",
      "x/**[a]",
      "[a]**",
      "a/**?",
      // "[" that opens no complete class.
      "[",
      "docs/[plans",
      "a[b",
      "[]",
      "[!]",
      "[!",
      "ab[]",
      "a[!]",
      "[a-",
      "[]]/[",
      // The star rules apply to the text as written, inside classes too.
      "[***]",
      "a/[**]",
  };
  for (std::string_view pattern : malformed) {
    EXPECT_FALSE(Glob::compile(pattern).has_value()) << "pattern: " << pattern;
  }
}

TEST(GlobTest, AcceptsWellFormedEdgePatterns) {
  const std::string_view accepted[] = {
      "",    "*",     "**",  "**/",  "/**",    "a/**", "**/a",      "a/**/b",
      "*/*", "a*b*c", "[]]", "[!]]", "[]]]",   "[!!]", "[*]",       "[/**/]",
      "[[]", "]",     "!",   "a-b",  "*.[ch]", "?*?",  "a/**/**/b",
  };
  for (std::string_view pattern : accepted) {
    const auto glob = Glob::compile(pattern);
    ASSERT_TRUE(glob.has_value()) << "pattern: " << pattern;
    EXPECT_EQ(glob->pattern(), pattern);
  }
}

TEST(GlobTest, CompiledPatternIsReusable) {
  const auto glob = Glob::compile("src/**/*.rs");
  ASSERT_TRUE(glob.has_value());
  EXPECT_TRUE(glob->matches("src/a.rs"));
  EXPECT_FALSE(glob->matches("src/a.py"));
  EXPECT_TRUE(glob->matches("src/x/y/a.rs"));
  EXPECT_FALSE(glob->matches("lib/a.rs"));
}

TEST(GlobTest, DirectoryPatternNamesTheDirectoriesAPatternEmpties) {
  struct Case {
    std::string_view pattern;
    std::string_view directory;
    bool emptied;
  };
  const Case cases[] = {
      {"vendor/**", "vendor", true},
      {"vendor/**", "vendor/sub", false},  // its files are matched, the walk need not know
      {"vendor/**", "src/vendor", false},
      {"vendor/*", "vendor", true},
      {"**/node_modules/**", "node_modules", true},
      {"**/node_modules/**", "web/app/node_modules", true},
      {"**/node_modules/**", "web/node_modules_old", false},
      {"build*/**", "build-debug", true},
      {"*build/**", "src/build", true},  // "*" runs over "/"
      {"a/**/**", "a/b", true},
      {"**/*", "any/where", true},
      {"[!.]*/**", ".git", false},
      {"[!.]*/**", "src", true},
  };
  for (const Case& c : cases) {
    const std::optional<Glob> directories = compile_directory_pattern(c.pattern);
    ASSERT_TRUE(directories.has_value()) << c.pattern;
    EXPECT_EQ(directories->matches(c.directory), c.emptied) << c.pattern << " vs " << c.directory;
    // Soundness: every path below an emptied directory is matched by the
    // pattern itself.
    if (c.emptied) {
      const std::optional<Glob> files = Glob::compile(c.pattern);
      for (std::string_view below : {"x", "x.rs", "deep/er/x.md"}) {
        EXPECT_TRUE(files->matches(std::string(c.directory) + "/" + std::string(below)))
            << c.pattern << " vs " << c.directory << "/" << below;
      }
    }
  }
  // Patterns that leave no directory wholly out, and malformed ones.
  const std::string_view others[] = {
      "vendor",      "vendor/",    "vendor/*.rs", "**",           "*",
      "vendor/**/x", "vendor/a**", "[/**",        "vendor***/**", ""};
  for (std::string_view pattern : others) {
    EXPECT_FALSE(compile_directory_pattern(pattern).has_value()) << pattern;
  }
}

// ---- regression ----

// A backtracking matcher takes exponential time on these; the table-driven
// one answers at once. (No timing asserted: a hang is the failure.)
TEST(GlobRegression, ManyStarsAgainstLongRunsAnswer) {
  const auto glob = Glob::compile("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.has_value());
  EXPECT_FALSE(glob->matches(std::string(300, 'a')));
  EXPECT_TRUE(glob->matches(std::string(300, 'a') + "b"));

  const auto components = Glob::compile("**/a/**/a/**/a/**/a/**/a/**/b");
  ASSERT_TRUE(components.has_value());
  std::string path;
  for (int i = 0; i < 200; ++i) path += "a/";
  EXPECT_FALSE(components->matches(path + "c"));
  EXPECT_TRUE(components->matches(path + "b"));
}

// A pattern of many wildcards in a row, or a class of many members, cost
// time in proportion to its length for every path (a 300 KB pattern, 1.5 ms
// a file). Runs of wildcards now compile to one, and classes are searched:
// what they match must not change.
TEST(GlobRegression, WildcardRunsAndLargeClassesMatchAsWritten) {
  std::string many_components;  // 300 KB
  for (int i = 0; i < 100000; ++i) many_components += "**/";
  many_components += "x.rs";
  std::string large_class = "[";
  for (char c = 'z'; c >= 'a'; c -= 2) large_class += c;  // z x v ... b, out of order
  large_class += "]";

  const MatchCase cases[] = {
      // "**/" in a row is one "**/": nothing, or whole components.
      {"**/**/x.rs", "x.rs", true},
      {"**/**/x.rs", "a/x.rs", true},
      {"**/**/x.rs", "a/b/c/x.rs", true},
      {"**/**/x.rs", "ax.rs", false},
      {"a/**/**/b", "a/b", true},
      {"a/**/**/b", "a/x/y/b", true},
      {"a/**/**/b", "ab", false},
      // With a "*" or a last "**" beside it, a run is any run.
      {"**/*", "", true},
      {"**/*", "a/b", true},
      {"**/*.rs", "a.rs", true},
      {"**/*.rs", "a/b.rs", true},
      {"a/**/**", "a/", true},
      {"a/**/**", "a/b/c", true},
      {"a/**/**", "a", false},
      {"*/**/b", "x/b", true},
      {"*/**/b", "b", false},
      {many_components, "x.rs", true},
      {many_components, "a/b/x.rs", true},
      {many_components, "a/b/y.rs", false},
      {many_components, "a/bx.rs", false},
      // Classes: members in any order, overlapping, repeated or reversed.
      {"[c-ea-c]", "b", true},
      {"[c-ea-c]", "e", true},
      {"[c-ea-c]", "f", false},
      {"[aaa]", "a", true},
      {"[z-a]", "m", false},  // a reversed range holds nothing
      {"[!z-a]", "m", true},
      {"[z-ab]", "b", true},
      {"[!a-cx]", "x", false},
      {"[!a-cx]", "d", true},
      {"[]a]", "]", true},
      {"[\u00E9-\u00EAa]", "\u00EA", true},
      {"[\u00E9-\u00EAa]", "\u00EB", false},
      {large_class, "b", true},
      {large_class, "z", true},
      {large_class, "y", false},
      {large_class, "a", false},
  };
  for (const MatchCase& c : cases) {
    const auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern.substr(0, 40);
    EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern.substr(0, 40) << " vs " << c.path;
  }
}

}  // namespace
}  // namespace zandrel
