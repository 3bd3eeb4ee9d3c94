// A scratch repository directory for manifest tests, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zandrel::testing_support {

class TempRepo {
 public:
  TempRepo() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zandrel-manifest-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "mkdtemp failed";
    // Canonical from the start, so expectations need not care whether the
    // temporary directory sits behind a symbolic link.
    base_ = std::filesystem::canonical(pattern);
  }
  ~TempRepo() {
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  TempRepo(const TempRepo&) = delete;
  TempRepo& operator=(const TempRepo&) = delete;

  // The scratch directory; tests create repositories inside it.
  const std::filesystem::path& base() const { return base_; }

  // Creates the directory `relative` (and its parents) and returns its path.
  std::filesystem::path dir(std::string_view relative) const {
    const std::filesystem::path path = base_ / relative;
    std::filesystem::create_directories(path);
    return path;
  }

  // Writes `content` to `relative`, creating parent directories.
  std::filesystem::path file(std::string_view relative, std::string_view content) const {
    const std::filesystem::path path = base_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
  }

 private:
  std::filesystem::path base_;
};

}  // namespace zandrel::testing_support
