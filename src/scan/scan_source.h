// The two halves of a tree scan, kept apart so that one thread can walk
// while others read: ScanSource walks the roots and finds the files to read,
// in walk order; FileReader opens and reads one found file and scans its
// text.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/glob.h"
#include "scan/walk.h"
#include "zandrel/scan.h"

namespace zandrel {

// A file to read: where to open it, its repository-relative path and its
// language. A listed file (one the caller named rather than one the walk
// met) that is gone, or is a link, when opened gives no record at all.
struct FoundFile {
  FileLocation location;
  std::string path;
  Lang lang = Lang::Cpp;
  bool listed = false;
};

// A symbolic link the walk met and did not follow: its repository-relative
// path.
struct UnfollowedLink {
  std::string path;
};

// One step of a scan: a file to read, a failure to record in its place, or
// a link to note.
using ScanItem = std::variant<FoundFile, ScanError, UnfollowedLink>;

// Walks every root under `repo_root` (or takes the listed files under them)
// and hands out, in walk order, the files of a known language that no
// exclude pattern matches, the links the walk met that none matches, and
// every failure met on the way. The directory
// descriptors a file's location holds stay open as long as the item lives,
// so the files may be opened later and on any thread.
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
  // as a whole: a directory that cannot be read is a ScanError item.
  std::optional<ScanItem> next();

 private:
  bool excluded(const std::string& path) const;
  std::optional<ScanItem> next_walked();
  std::optional<ScanItem> next_listed();
  // The directory at `path`, relative to the repository root and "" for the
  // root itself, opened one component at a time and never through a link;
  // the last one opened is kept for the files that follow it in the list.
  // Fails with the errno value of the open that failed.
  Result<std::shared_ptr<const DirDescriptor>, OsError> listed_directory(const std::string& path);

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
  std::shared_ptr<const DirDescriptor> listed_root_;       // the repository root, once opened
  std::shared_ptr<const DirDescriptor> listed_directory_;  // the last directory opened
  std::string listed_directory_path_;                      // and its path
};

// Opens found files and reads them into one buffer reused from file to
// file, so that a reader holds at most about the largest file in memory,
// and scans them as `options` says. Both arguments must outlive the reader.
class FileReader {
 public:
  FileReader(const StageSet& stages, const ScanOptions& options);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens and reads all of `file` and scans its text: the hits and parse
  // errors found, or a single ScanError when it cannot be opened or read or
  // is not UTF-8 (unless invalid bytes are to be replaced). Nothing at all
  // when it proves not to be a regular file, or when a listed file is gone;
  // a listed file that is a link is an unfollowed link.
  ScanResult scan(FoundFile file);

 private:
  class Buffer;
  const StageSet& stages_;
  TextRules rules_;
  bool replace_invalid_utf8_ = false;
  std::unique_ptr<Buffer> buffer_;
};

// Adds the records of `item` to the end of `to`'s lists: a failure of the
// walk as it is, a file as `reader` scans it.
void append_item_records(ScanResult& to, FileReader& reader, ScanItem item);

// Moves every record of `from` to the end of the matching list of `to`.
void append_scan_result(ScanResult& to, ScanResult&& from);

}  // namespace zandrel
