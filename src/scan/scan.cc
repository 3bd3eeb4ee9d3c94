#include "scan/scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/glob.h"
#include "common/text.h"
#include "scan/walk.h"

namespace zandrel {
namespace {

// Reads whole files into one buffer reused from file to file, so that the
// scan holds at most about the largest file in memory and does not pay for
// fresh pages on every file.
class FileBuffer {
 public:
  // Reads all of the open file `fd` (which the caller closes). Nothing when
  // it turns out not to be a regular file; a ReadError with the system's
  // text when it cannot be read, or INVALID_UTF8_MESSAGE. The text is valid
  // until the next call.
  Result<std::optional<std::string_view>, ReadError> read(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ReadError{os_error_text(errno)};
    if (!S_ISREG(st.st_mode)) return std::optional<std::string_view>();
    const size_t expected = static_cast<size_t>(st.st_size);
    // A file too large to hold in memory is a failure to read it.
    if (!reserve(std::max(expected, MIN_CAPACITY))) return ReadError{os_error_text(ENOMEM)};
    size_t size = 0;
    for (;;) {
      if (size == capacity_ && !grow()) return ReadError{os_error_text(ENOMEM)};
      const ssize_t n = ::read(fd, data_.get() + size, capacity_ - size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return ReadError{os_error_text(errno)};
      }
      if (n == 0) break;
      size += static_cast<size_t>(n);
      // The size the file had when opened is all there is to read; this
      // saves asking again for the end of the file.
      if (size == expected) break;
    }
    const std::string_view text(data_.get(), size);
    if (!is_valid_utf8(text)) return ReadError{std::string(INVALID_UTF8_MESSAGE)};
    return std::optional<std::string_view>(text);
  }

 private:
  static constexpr size_t MIN_CAPACITY = 64 * 1024;

  // Room for `size` bytes; the old content is not kept. False when the
  // memory cannot be had.
  bool reserve(size_t size) {
    if (size <= capacity_) return true;
    data_.reset();  // free first: never hold two large buffers at once
    capacity_ = 0;
    data_.reset(new (std::nothrow) char[size]);
    if (data_ == nullptr) return false;
    capacity_ = size;
    return true;
  }

  // Doubles the room, keeping the content (a file that grew while read).
  // False when the memory cannot be had.
  bool grow() {
    const size_t bigger = capacity_ * 2;
    std::unique_ptr<char[]> data(new (std::nothrow) char[bigger]);
    if (data == nullptr) return false;
    std::memcpy(data.get(), data_.get(), capacity_);
    data_ = std::move(data);
    capacity_ = bigger;
    return true;
  }

  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
};

template <typename T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Components of `path` that name something: "." and the empty component a
// trailing separator leaves are dropped.
std::vector<std::filesystem::path> named_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& part : path) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

std::string relative_path(const std::filesystem::path& repo_root,
                          const std::filesystem::path& full_path) {
  const std::vector<std::filesystem::path> root = named_components(repo_root);
  const std::vector<std::filesystem::path> full = named_components(full_path);
  size_t first = 0;
  if (full.size() >= root.size() && std::equal(root.begin(), root.end(), full.begin())) {
    first = root.size();
  }
  std::string out;
  for (size_t k = first; k < full.size(); ++k) {
    const std::string& text = full[k].native();
    if (text == "/") {
      out += '/';  // an absolute path not under the root, used whole
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += lossy_utf8(text);
  }
  return out;
}

ScanResult scan_tree(const std::filesystem::path& repo_root,
                     const std::vector<std::filesystem::path>& roots,
                     const std::vector<std::string>& exclude, const StageSet& stages) {
  std::vector<Glob> globs;
  // The directories a pattern empties entirely ("vendor" of "vendor/**"):
  // the walk does not enter them, so nothing inside them costs time or
  // reports a failure.
  std::vector<Glob> emptied;
  for (const std::string& pattern : exclude) {
    if (std::optional<Glob> glob = Glob::compile(pattern)) globs.push_back(*std::move(glob));
    if (std::optional<Glob> dirs = compile_directory_pattern(pattern)) {
      emptied.push_back(*std::move(dirs));
    }
  }
  const auto skip = [&](std::string_view directory) {
    return std::any_of(emptied.begin(), emptied.end(),
                       [&](const Glob& glob) { return glob.matches(directory); });
  };
  ScanResult result;
  FileBuffer buffer;
  for (const std::filesystem::path& root : roots) {
    TreeWalker walker(repo_root, root, emptied.empty() ? SkipDirectory() : SkipDirectory(skip));
    while (std::optional<WalkEvent> event = walker.next()) {
      if (ScanError* error = std::get_if<ScanError>(&*event)) {
        result.scan_errors.push_back(std::move(*error));
        continue;
      }
      const std::optional<Lang> lang = lang_for(std::get<WalkFile>(*event).name);
      if (!lang) continue;
      std::string path = walker.current_relative_path();
      const bool excluded = std::any_of(globs.begin(), globs.end(),
                                        [&](const Glob& glob) { return glob.matches(path); });
      if (excluded) continue;
      const Result<int, OsError> fd = walker.open_current();
      if (!fd.ok()) {
        result.scan_errors.push_back(ScanError{std::move(path), os_error_text(fd.error().code)});
        continue;
      }
      const Result<std::optional<std::string_view>, ReadError> text = buffer.read(fd.value());
      ::close(fd.value());
      if (!text.ok()) {
        result.scan_errors.push_back(ScanError{std::move(path), text.error().message});
        continue;
      }
      if (!text.value()) continue;  // not a regular file after all
      ScanResult found = scan_file(*text.value(), *lang, path, stages);
      append(result.hits, std::move(found.hits));
      append(result.parse_errors, std::move(found.parse_errors));
    }
  }
  return result;
}

}  // namespace zandrel
