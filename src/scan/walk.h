// The directory walk under one scan root: depth-first, entries in the order
// the directory listing gives them, symbolic links inside the tree reported
// but not followed. Below the walk path every directory and file is
// opened by its name alone, relative to its directory's open descriptor and
// never through a link, so a directory swapped for a link while the walk
// runs leads nowhere outside the tree. The walk keeps its own stack, so a
// chain of directories of any depth costs heap, not call stack. It holds
// the descriptors of the first levels, of one directory every ~2 KB of path
// depth and of the directory whose entries it is visiting; coming back to a
// deeper one, it opens it again from the nearest held ancestor, refusing
// links on the way. So deep chains neither run out of descriptors nor hit
// the system's path length limit. The location of a file found keeps its
// directory's descriptor open for as long as the caller holds it.
// Directories the caller rules out (those every exclude pattern would empty)
// are never entered.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scan/open_beneath.h"
#include "zandrel/result.h"
#include "zandrel/tag.h"

namespace zandrel {

// A regular file met by the walk. `name` is its final path component, valid
// until the next call to TreeWalker::next.
struct WalkFile {
  std::string_view name;
};

// A symbolic link met by the walk, which it does not follow. `name` as for
// WalkFile.
struct WalkLink {
  std::string_view name;
};

// What the walk delivers next: a regular file, a link passed over or a
// failure to walk.
using WalkEvent = std::variant<WalkFile, WalkLink, ScanError>;

// An open directory descriptor, closed when the last holder lets it go, so
// that files found under it can be opened later, on any thread.
class DirDescriptor {
 public:
  // Takes ownership of `fd`.
  explicit DirDescriptor(int fd) : fd_(fd) {}
  ~DirDescriptor();
  DirDescriptor(const DirDescriptor&) = delete;
  DirDescriptor& operator=(const DirDescriptor&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Where a file can be opened: `path` is its name in the directory `dir`, or,
// when `dir` is empty, its path from the working directory (a walk path
// that is itself a file).
struct FileLocation {
  std::shared_ptr<const DirDescriptor> dir;
  std::string path;
};

// Opens the file at `location` for reading, without following a symbolic
// link in its last component (the only one below a directory held) and
// without blocking. Returns the descriptor,
// which the caller closes, or the failure.
Result<int, OsError> open_file_at(const FileLocation& location);

// Tells from its repository-relative path whether a directory is to be left
// out of the walk: not entered, nothing below it delivered, no failure
// inside it reported.
using SkipDirectory = std::function<bool(std::string_view relative_path)>;

class TreeWalker {
 public:
  // Walks `repo_root` joined with `root`, leaving out the directories
  // `skip` names (none when it is empty; the repository root itself never).
  // Failures are reported by `next`.
  TreeWalker(const std::filesystem::path& repo_root, const std::filesystem::path& root,
             SkipDirectory skip = {});
  ~TreeWalker();
  TreeWalker(const TreeWalker&) = delete;
  TreeWalker& operator=(const TreeWalker&) = delete;

  // The next regular file, link or walk failure, in walk order; nothing
  // once the walk is over. A walk path that is a link to anything but a
  // directory is a link.
  std::optional<WalkEvent> next();

  // The repository-relative path of the file or link `next` returned last.
  std::string current_relative_path() const;

  // Where the file `next` returned last can be opened, for as long as the
  // caller holds the location (see open_file_at).
  FileLocation current_location() const;

 private:
  struct Entry {
    uint32_t name_offset;
    uint32_t name_size;
    unsigned char type;  // a DT_* value
  };
  // A directory whose entries are being visited.
  struct Frame {
    std::string names;  // every entry name, back to back
    std::vector<Entry> entries;
    size_t next = 0;
    size_t full_size = 0;      // length of `full_` for this directory
    size_t relative_size = 0;  // length of `relative_` for this directory
    // This directory's descriptor. An anchor keeps it as long as the frame
    // lives, for descendants and for the files found in it; any other frame
    // holds it while it is the top one, lets it go when a subdirectory is
    // entered and has it opened again when the walk comes back to it.
    std::shared_ptr<const DirDescriptor> dir;
    bool anchor = false;
  };

  std::optional<WalkEvent> start();
  // Reads every entry of the open directory `fd` into `frame`, leaving `fd`
  // open; a failure part way is queued in `pending_`. Returns the errno
  // value when the directory cannot be listed at all.
  std::optional<int> read_entries(int fd, Frame& frame);
  // Opens the directory at `full_` (the walk path itself, following a link,
  // when there is no frame yet; else the top directory's entry named at its
  // end, never through a link), whose relative path is `relative`, reads all
  // its entries and pushes its frame; returns the failure instead when it
  // cannot be opened.
  std::optional<ScanError> enter_directory(std::string relative);
  // Opens the top directory again from the nearest anchor, refusing links;
  // when it cannot, returns the failure and drops the entries it has left.
  std::optional<ScanError> reopen_top();
  void leave_directory();
  // True when the directory at `relative` is to be left out.
  bool skipped(const std::string& relative) const;
  ScanError walk_error(int err, std::string relative) const;
  // The relative path of the entry `name` of the top directory.
  std::string child_relative(std::string_view name) const;
  // The name of the top directory's entry at the end of `full_`.
  const char* entry_name() const;

  std::string full_;           // path of the current entry, platform form
  std::string relative_;       // relative paths of the open directories, nested
  std::string root_relative_;  // relative path of the walk path itself
  std::string root_text_;      // the root as written, for errors that name no path
  std::string root_name_;      // final component of the walk path
  std::vector<Frame> frames_;
  std::vector<size_t> anchors_;  // indices of the anchor frames
  std::vector<ScanError> pending_;
  std::unique_ptr<char[]> listing_;  // room for the raw entries of a directory
  SkipDirectory skip_;
  bool started_ = false;
  bool current_is_root_ = false;
};

}  // namespace zandrel
