#include "scan/scan.h"

#include <fcntl.h>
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

// True when the repository-relative `path` is `root` or lies below it; every
// path lies below the empty root.
bool is_under(std::string_view path, std::string_view root) {
  if (root.empty()) return true;
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

// The steps every file found goes through: the exclude patterns, reading,
// and the per-file scan, collecting what they produce.
class FileScanner {
 public:
  FileScanner(const std::vector<std::string>& exclude, const StageSet& stages,
              std::span<const std::string> id_prefixes)
      : stages_(stages), id_prefixes_(id_prefixes) {
    for (const std::string& pattern : exclude) {
      if (std::optional<Glob> glob = Glob::compile(pattern)) globs_.push_back(*std::move(glob));
    }
  }

  bool excluded(const std::string& path) const {
    return std::any_of(globs_.begin(), globs_.end(),
                       [&](const Glob& glob) { return glob.matches(path); });
  }

  void add_error(ScanError error) { result_.scan_errors.push_back(std::move(error)); }

  // Reads the open file `fd`, closes it, and scans its text as `lang`.
  void scan_open_file(int fd, std::string path, Lang lang) {
    const Result<std::optional<std::string_view>, ReadError> text = buffer_.read(fd);
    ::close(fd);
    if (!text.ok()) {
      add_error(ScanError{std::move(path), text.error().message});
      return;
    }
    if (!text.value()) return;  // not a regular file after all
    ScanResult found = scan_file(*text.value(), lang, path, stages_, id_prefixes_);
    append(result_.hits, std::move(found.hits));
    append(result_.parse_errors, std::move(found.parse_errors));
  }

  // The listed files under `root`, in list order, instead of a walk. A file
  // gone from the work tree, or replaced by a link or anything but a regular
  // file, is not there to scan and gives no record.
  void scan_listed(const std::filesystem::path& repo_root, const std::filesystem::path& root,
                   const std::vector<std::string>& files, const FileRules& rules) {
    const std::string prefix = relative_path(repo_root, repo_root / root.lexically_normal());
    for (const std::string& listed : files) {
      if (!is_under(listed, prefix)) continue;
      const size_t slash = listed.rfind('/');
      const std::optional<Lang> lang =
          rules.lang_for_name(slash == std::string::npos ? listed : listed.substr(slash + 1));
      if (!lang) continue;
      std::string path = lossy_utf8(listed);
      if (excluded(path)) continue;
      const std::string full = (repo_root / listed).native();
      const int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) continue;
        add_error(ScanError{std::move(path), os_error_text(errno)});
        continue;
      }
      scan_open_file(fd, std::move(path), *lang);
    }
  }

  ScanResult take_result() { return std::move(result_); }

 private:
  const StageSet& stages_;
  std::span<const std::string> id_prefixes_;
  std::vector<Glob> globs_;
  FileBuffer buffer_;
  ScanResult result_;
};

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

ScanOptions scan_options(const Manifest& manifest) {
  ScanOptions options;
  options.files = FileRules(manifest.extensions);
  options.id_prefixes = manifest.id_prefixes;
  return options;
}

ScanResult scan_tree(const std::filesystem::path& repo_root,
                     const std::vector<std::filesystem::path>& roots,
                     const std::vector<std::string>& exclude, const StageSet& stages,
                     const ScanOptions& options) {
  FileScanner scanner(exclude, stages, options.id_prefixes);
  // The directories a pattern empties entirely ("vendor" of "vendor/**"):
  // the walk does not enter them, so nothing inside them costs time or
  // reports a failure.
  std::vector<Glob> emptied;
  for (const std::string& pattern : exclude) {
    if (std::optional<Glob> dirs = compile_directory_pattern(pattern)) {
      emptied.push_back(*std::move(dirs));
    }
  }
  const auto skip = [&](std::string_view directory) {
    return std::any_of(emptied.begin(), emptied.end(),
                       [&](const Glob& glob) { return glob.matches(directory); });
  };
  for (const std::filesystem::path& root : roots) {
    if (options.tracked_files) {
      scanner.scan_listed(repo_root, root, *options.tracked_files, options.files);
      continue;
    }
    TreeWalker walker(repo_root, root, emptied.empty() ? SkipDirectory() : SkipDirectory(skip));
    while (std::optional<WalkEvent> event = walker.next()) {
      if (ScanError* error = std::get_if<ScanError>(&*event)) {
        scanner.add_error(std::move(*error));
        continue;
      }
      const std::optional<Lang> lang = options.files.lang_for_name(std::get<WalkFile>(*event).name);
      if (!lang) continue;
      std::string path = walker.current_relative_path();
      if (scanner.excluded(path)) continue;
      const Result<int, OsError> fd = walker.open_current();
      if (!fd.ok()) {
        scanner.add_error(ScanError{std::move(path), os_error_text(fd.error().code)});
        continue;
      }
      scanner.scan_open_file(fd.value(), std::move(path), *lang);
    }
  }
  return scanner.take_result();
}

}  // namespace zandrel
