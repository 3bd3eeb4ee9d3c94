// The two halves of a tree scan, kept apart so that one thread can walk
// while others read: ScanSource walks the roots and opens the files to read,
// in walk order; FileReader reads one opened file and scans its text.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/glob.h"
#include "scan/scan.h"
#include "scan/walk.h"

namespace zandrel {

// A file the walk opened for reading: its descriptor (owned, closed by
// FileReader::scan), its repository-relative path and its language.
struct OpenedFile {
  int fd = -1;
  std::string path;
  Lang lang = Lang::Cpp;
};

// One step of a scan: a file to read, or a failure to record in its place.
using ScanItem = std::variant<OpenedFile, ScanError>;

// Walks every root under `repo_root` (or takes the listed files under them)
// and hands out, in walk order, the files of a known language that no
// exclude pattern matches, opened, and every failure met on the way.
class ScanSource {
 public:
  // Nothing is touched until the first call to `next`.
  ScanSource(const std::filesystem::path& repo_root,
             const std::vector<std::filesystem::path>& roots,
             const std::vector<std::string>& exclude, const ScanOptions& options);
  ~ScanSource();
  ScanSource(const ScanSource&) = delete;
  ScanSource& operator=(const ScanSource&) = delete;

  // The next file or failure; nothing once every root is done. Never fails
  // as a whole: a file that cannot be opened is a ScanError item.
  std::optional<ScanItem> next();

 private:
  bool excluded(const std::string& path) const;
  std::optional<ScanItem> next_walked();
  std::optional<ScanItem> next_listed();

  const std::filesystem::path& repo_root_;
  const std::vector<std::filesystem::path>& roots_;
  const ScanOptions& options_;
  std::vector<Glob> globs_;    // the exclude patterns that compile
  std::vector<Glob> emptied_;  // the directories they leave wholly out
  size_t root_index_ = 0;
  bool root_started_ = false;
  std::unique_ptr<TreeWalker> walker_;  // of the current root, when walking
  std::string listed_prefix_;           // of the current root, when listing
  size_t listed_index_ = 0;
};

// Reads opened files into one buffer reused from file to file, so that a
// reader holds at most about the largest file in memory, and scans them.
class FileReader {
 public:
  FileReader(const StageSet& stages, std::span<const std::string> id_prefixes);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads all of `file`, closes its descriptor and scans its text: the hits
  // and parse errors found, or a single ScanError when it cannot be read or
  // is not UTF-8. Nothing at all when it proves not to be a regular file.
  ScanResult scan(OpenedFile file);

 private:
  class Buffer;
  const StageSet& stages_;
  std::span<const std::string> id_prefixes_;
  std::unique_ptr<Buffer> buffer_;
};

// Moves every record of `from` to the end of the matching list of `to`.
void append_scan_result(ScanResult& to, ScanResult&& from);

}  // namespace zandrel
