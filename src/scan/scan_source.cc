#include "scan/scan_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/text.h"

namespace zandrel {
namespace {

// True when the repository-relative `path` is `root` or lies below it; every
// path lies below the empty root.
bool is_under(std::string_view path, std::string_view root) {
  if (root.empty()) return true;
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

// True when `err`, from opening a listed file or a directory on its way,
// means that there is no regular file there to read: it is gone, or a link
// is on the way.
bool listed_file_absent(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP; }

template <typename T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  // Grow to powers of two, whatever the sizes appended: the list then moves
  // to a larger block at the same sizes however the records arrive (file by
  // file, or batch by batch from several threads), and a large scan's peak,
  // old and new block side by side, does not depend on the batching.
  const size_t needed = to.size() + from.size();
  if (needed > to.capacity()) to.reserve(std::bit_ceil(needed));
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void append_scan_result(ScanResult& to, ScanResult&& from) {
  append(to.hits, std::move(from.hits));
  append(to.parse_errors, std::move(from.parse_errors));
  append(to.scan_errors, std::move(from.scan_errors));
  append(to.unfollowed_links, std::move(from.unfollowed_links));
}

void append_item_records(ScanResult& to, FileReader& reader, ScanItem item) {
  if (ScanError* error = std::get_if<ScanError>(&item)) {
    to.scan_errors.push_back(std::move(*error));
  } else if (UnfollowedLink* link = std::get_if<UnfollowedLink>(&item)) {
    to.unfollowed_links.push_back(std::move(link->path));
  } else {
    append_scan_result(to, reader.scan(std::get<FoundFile>(std::move(item))));
  }
}

ScanSource::ScanSource(const std::filesystem::path& repo_root,
                       const std::vector<std::filesystem::path>& roots,
                       const std::vector<std::string>& exclude, const ScanOptions& options)
    : repo_root_(repo_root), roots_(roots), options_(options) {
  for (const std::string& pattern : exclude) {
    if (std::optional<Glob> glob = Glob::compile(pattern)) globs_.push_back(*std::move(glob));
    // The directories a pattern empties entirely ("vendor" of "vendor/**"):
    // the walk does not enter them, so nothing inside them costs time or
    // reports a failure.
    if (std::optional<Glob> dirs = compile_directory_pattern(pattern)) {
      emptied_.push_back(*std::move(dirs));
    }
  }
}

ScanSource::~ScanSource() = default;

// [impl->ZR-WALK-EXCLUDE-001]
bool ScanSource::excluded(const std::string& path) const {
  return std::any_of(globs_.begin(), globs_.end(),
                     [&](const Glob& glob) { return glob.matches(path); });
}

std::optional<ScanItem> ScanSource::next() {
  while (root_index_ < roots_.size()) {
    std::optional<ScanItem> item = options_.tracked_files ? next_listed() : next_walked();
    if (item) return item;
    ++root_index_;
    root_started_ = false;
    walker_.reset();
  }
  return std::nullopt;
}

std::optional<ScanItem> ScanSource::next_walked() {
  if (!root_started_) {
    root_started_ = true;
    SkipDirectory skip;
    if (!emptied_.empty()) {
      skip = [this](std::string_view directory) {
        return std::any_of(emptied_.begin(), emptied_.end(),
                           [&](const Glob& glob) { return glob.matches(directory); });
      };
    }
    walker_ = std::make_unique<TreeWalker>(repo_root_, roots_[root_index_], std::move(skip));
  }
  while (std::optional<WalkEvent> event = walker_->next()) {
    if (ScanError* error = std::get_if<ScanError>(&*event)) return std::move(*error);
    if (std::holds_alternative<WalkLink>(*event)) {
      // A link an exclude pattern covers, as a file or as a directory, is
      // of no interest.
      std::string path = walker_->current_relative_path();
      if (excluded(path) || std::any_of(emptied_.begin(), emptied_.end(),
                                        [&](const Glob& glob) { return glob.matches(path); })) {
        continue;
      }
      return UnfollowedLink{std::move(path)};
    }
    const std::optional<Lang> lang = options_.files.lang_for_name(std::get<WalkFile>(*event).name);
    if (!lang) continue;
    std::string path = walker_->current_relative_path();
    if (excluded(path)) continue;
    return FoundFile{walker_->current_location(), std::move(path), *lang, false};
  }
  return std::nullopt;
}

// The listed files under the root, in list order, each opened from the
// repository root one component at a time. (A file gone from the work tree,
// or replaced by a link or anything but a regular file, or with a link on
// its way, is not there to scan: it gives no record.)
// [impl->ZR-SCAN-GIT-001]
std::optional<ScanItem> ScanSource::next_listed() {
  if (!root_started_) {
    root_started_ = true;
    listed_prefix_ = relative_path(repo_root_, repo_root_ / roots_[root_index_].lexically_normal());
    listed_index_ = 0;
  }
  const std::vector<std::string>& files = *options_.tracked_files;
  while (listed_index_ < files.size()) {
    const std::string& listed = files[listed_index_++];
    if (!is_under(listed, listed_prefix_)) continue;
    const size_t slash = listed.rfind('/');
    const std::optional<Lang> lang = options_.files.lang_for_name(last_path_component(listed));
    if (!lang) continue;
    std::string path = lossy_utf8(listed);
    if (excluded(path)) continue;
    Result<std::shared_ptr<const DirDescriptor>, OsError> directory =
        listed_directory(slash == std::string::npos ? "" : listed.substr(0, slash));
    if (!directory.ok()) {
      const int err = directory.error().code;
      if (listed_file_absent(err)) continue;
      return ScanError{std::move(path), os_error_text(err)};
    }
    return FoundFile{FileLocation{std::move(directory).value(),
                                  slash == std::string::npos ? listed : listed.substr(slash + 1)},
                     std::move(path), *lang, true};
  }
  return std::nullopt;
}

Result<std::shared_ptr<const DirDescriptor>, OsError> ScanSource::listed_directory(
    const std::string& path) {
  if (listed_root_ == nullptr) {
    // The repository root is the caller's to choose: a link to it is
    // followed.
    const int fd = ::open(repo_root_.c_str(), SEARCH_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OsError{errno};
    listed_root_ = std::make_shared<const DirDescriptor>(fd);
  }
  if (path.empty()) return listed_root_;
  if (listed_directory_ == nullptr || path != listed_directory_path_) {
    listed_directory_.reset();
    const Result<int, OsError> fd = open_beneath(listed_root_->fd(), path, SEARCH_DIRECTORY);
    if (!fd.ok()) return fd.error();
    listed_directory_ = std::make_shared<const DirDescriptor>(fd.value());
    listed_directory_path_ = path;
  }
  return listed_directory_;
}

// One buffer reused from file to file, so that a reader does not pay for
// fresh pages on every file.
class FileReader::Buffer {
 public:
  // Reads all of the open file `fd` (which the caller closes). Nothing when
  // it turns out not to be a regular file; a ReadError with the system's
  // text when it cannot be read, or INVALID_UTF8_MESSAGE. The text is valid
  // until the next call.
  Result<std::optional<std::string_view>, ReadError> read(int fd, bool replace_invalid) {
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
    if (!is_valid_utf8(text)) {
      if (!replace_invalid) return ReadError{std::string(INVALID_UTF8_MESSAGE)};
      // Only a file that fails the check pays for a copy.
      replaced_ = lossy_utf8(text);
      return std::optional<std::string_view>(replaced_);
    }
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
  std::string replaced_;  // the last text read with its invalid bytes replaced
};

FileReader::FileReader(const StageSet& stages, const ScanOptions& options)
    : stages_(stages),
      rules_(text_rules(options)),
      replace_invalid_utf8_(options.invalid_utf8 == InvalidUtf8::Replace),
      buffer_(std::make_unique<Buffer>()) {}

FileReader::~FileReader() = default;

ScanResult FileReader::scan(FoundFile file) {
  const auto failed = [&file](std::string message) {
    ScanResult result;
    result.scan_errors.push_back(ScanError{std::move(file.path), std::move(message)});
    return result;
  };
  const Result<int, OsError> fd = open_file_at(file.location);
  if (!fd.ok()) {
    const int err = fd.error().code;
    if (file.listed && err == ELOOP) {
      // The file itself is a link (opening it follows none).
      ScanResult result;
      result.unfollowed_links.push_back(std::move(file.path));
      return result;
    }
    if (file.listed && listed_file_absent(err)) return {};
    return failed(os_error_text(err));
  }
  const Result<std::optional<std::string_view>, ReadError> text =
      buffer_->read(fd.value(), replace_invalid_utf8_);
  ::close(fd.value());
  if (!text.ok()) return failed(text.error().message);
  if (!text.value()) return {};  // not a regular file after all
  return scan_file(*text.value(), file.lang, file.path, stages_, rules_);
}

}  // namespace zandrel
