// The built-in file table: which names and extensions are read, as which
// language.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "zandrel/vocabulary.h"

namespace zandrel {
namespace {

TEST(LangTest, LanguageByFileName) {
  struct Case {
    std::string_view input;
    std::optional<Lang> lang;
  };
  const Case cases[] = {
      {"a.rs", Lang::Rust},
      {"a.cpp", Lang::Cpp},
      {"a.cc", Lang::Cpp},
      {"a.c", Lang::Cpp},
      {"a.cxx", Lang::Cpp},
      {"a.c++", Lang::Cpp},
      {"a.h", Lang::Cpp},
      {"a.hh", Lang::Cpp},
      {"a.hpp", Lang::Cpp},
      {"a.hxx", Lang::Cpp},
      {"a.h++", Lang::Cpp},
      {"a.js", Lang::JsTs},
      {"a.jsx", Lang::JsTs},
      {"a.mjs", Lang::JsTs},
      {"a.cjs", Lang::JsTs},
      {"a.ts", Lang::JsTs},
      {"a.tsx", Lang::JsTs},
      {"a.mts", Lang::JsTs},
      {"a.cts", Lang::JsTs},
      {"a.py", Lang::Python},
      {"a.md", Lang::Markdown},
      {"a.markdown", Lang::Markdown},
      {"a.cmake", Lang::Cmake},
      {"CMakeLists.txt", Lang::Cmake},
      {"nested/CMakeLists.txt", Lang::Cmake},
      {"ci.yml", Lang::Yaml},
      {"ci.yaml", Lang::Yaml},
      {"install.sh", Lang::Shell},
      {"setup.bash", Lang::Shell},
      {"install.ps1", Lang::Shell},
      {"module.psm1", Lang::Shell},
      {"manifest.psd1", Lang::Shell},
      {"model.tla", Lang::Tla},
      {"a.txt", std::nullopt},
      {"zandrel.toml", std::nullopt},
      // Extensions are lower-cased (ASCII only); the special name is not.
      {"A.RS", Lang::Rust},
      {"x.Md", Lang::Markdown},
      {"x.H", Lang::Cpp},
      {"cmakelists.txt", std::nullopt},
      {"CMAKELISTS.TXT", std::nullopt},
      // The last dot counts; a name whose only dot is first has none.
      {"a.tar.rs", Lang::Rust},
      {"a.rs.txt", std::nullopt},
      {".rs", std::nullopt},
      {"dir/.md", std::nullopt},
      {"..rs", Lang::Rust},
      {"Makefile", std::nullopt},
      {"a.", std::nullopt},
      {"", std::nullopt},
      // Only the final component is looked at.
      {"dir.rs/file", std::nullopt},
      {"dir.d/file.py", Lang::Python},
      {"a.r\xC3\xA9", std::nullopt},
      {"a.\xFFrs", std::nullopt},
      {"a.mdmdmdmdmd", std::nullopt},
      // Extensions that share a prefix or a packed value with a known one.
      {"a.r", std::nullopt},
      {"a.mdx", std::nullopt},
      {"a.markdow", std::nullopt},
      {"a.hpp2", std::nullopt},
      {std::string_view("a.rs\0", 5), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lang_for(c.input), c.lang) << c.input;
  }
}

TEST(LangTest, NamesAreTheIdentifiers) {
  const std::pair<Lang, std::string_view> cases[] = {
      {Lang::Rust, "Rust"},     {Lang::Cpp, "Cpp"},           {Lang::JsTs, "JsTs"},
      {Lang::Python, "Python"}, {Lang::Markdown, "Markdown"}, {Lang::Cmake, "Cmake"},
      {Lang::Yaml, "Yaml"},     {Lang::Shell, "Shell"},       {Lang::Tla, "Tla"},
  };
  for (const auto& [lang, name] : cases) EXPECT_EQ(lang_name(lang), name);
}

}  // namespace
}  // namespace zandrel
