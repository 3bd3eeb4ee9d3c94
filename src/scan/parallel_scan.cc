#include "scan/parallel_scan.h"

#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "scan/scan_source.h"

namespace zandrel {
namespace {

// Files opened ahead of the readers, per reading thread: enough that no
// reader waits for the walk, few enough that their descriptors stay cheap.
constexpr size_t WINDOW_PER_JOB = 16;

// Of the process's descriptor limit, the part the window may take; the rest
// is left to the walk's own directory descriptors and to the caller.
constexpr rlim_t WINDOW_SHARE_OF_DESCRIPTORS = 4;

// How many items may be between the walk and the merge at once.
size_t window_size(unsigned threads) {
  size_t window = WINDOW_PER_JOB * threads;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    window = std::min<size_t>(window, limit.rlim_cur / WINDOW_SHARE_OF_DESCRIPTORS);
  }
  return std::max<size_t>(window, 1);
}

// The items between the walk and the merge, in a ring of slots indexed by
// walk order. The walking thread adds items and merges finished ones from
// the front; reader threads take files in order and fill in their records.
class ScanWindow {
 public:
  ScanWindow(size_t size, const StageSet& stages, std::span<const std::string> id_prefixes)
      : slots_(size), stages_(stages), id_prefixes_(id_prefixes) {}

  // Runs a reader until the window is closed and no file is left to take.
  void read_files() {
    FileReader reader(stages_, id_prefixes_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (taken_ == added_ && !closed_) {
        ++idle_readers_;
        work_ready_.wait(lock, [&] { return taken_ < added_ || closed_; });
        --idle_readers_;
      }
      if (taken_ == added_) return;  // closed and nothing left
      const size_t index = taken_++;
      Slot& slot = slots_[index % slots_.size()];
      if (slot.done) continue;  // a failure of the walk, nothing to read
      OpenedFile file = std::move(*slot.file);
      slot.file.reset();
      lock.unlock();
      ScanResult found = reader.scan(std::move(file));
      lock.lock();
      slot.result = std::move(found);
      slot.done = true;
      // Waking the merge for any other item would only put it back to sleep.
      if (merge_waiting_ && index == merged_) slot_done_.notify_one();
    }
  }

  // Adds the next item in walk order, first merging into `merged` what
  // must leave the window to make room.
  void add(ScanItem item, ScanResult& merged) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (added_ - merged_ == slots_.size()) {
      // Full: wait for the oldest, then take every finished one behind it,
      // so that the walk runs ahead in strides rather than item by item.
      merge_front(lock, merged);
      while (merged_ < added_ && slots_[merged_ % slots_.size()].done) merge_front(lock, merged);
    }
    Slot& slot = slots_[added_ % slots_.size()];
    if (ScanError* error = std::get_if<ScanError>(&item)) {
      slot.result.scan_errors.push_back(std::move(*error));
      slot.done = true;
    } else {
      slot.file = std::get<OpenedFile>(std::move(item));
      slot.done = false;
    }
    ++added_;
    const bool wake = idle_readers_ > 0;
    lock.unlock();
    if (wake) work_ready_.notify_one();
  }

  // Tells the readers that nothing more comes and merges into `merged`
  // every item still in the window.
  void close(ScanResult& merged) {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    work_ready_.notify_all();
    while (merged_ < added_) merge_front(lock, merged);
  }

  // Tells the readers that nothing more comes, merging nothing: lets them
  // end when the walk is left by an exception.
  void abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    work_ready_.notify_all();
  }

 private:
  struct Slot {
    std::optional<OpenedFile> file;  // to read, until a reader takes it
    ScanResult result;               // once done
    bool done = false;
  };

  // Waits for the oldest item to be done and moves its records to `merged`.
  void merge_front(std::unique_lock<std::mutex>& lock, ScanResult& merged) {
    Slot& slot = slots_[merged_ % slots_.size()];
    merge_waiting_ = true;
    slot_done_.wait(lock, [&] { return slot.done; });
    merge_waiting_ = false;
    ScanResult result = std::move(slot.result);
    slot.result = ScanResult();
    ++merged_;
    // Only this thread adds, so the slot stays free while unlocked.
    lock.unlock();
    append_scan_result(merged, std::move(result));
    lock.lock();
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable slot_done_;
  std::vector<Slot> slots_;
  const StageSet& stages_;
  std::span<const std::string> id_prefixes_;
  size_t added_ = 0;   // items added so far
  size_t taken_ = 0;   // items readers have taken (or passed over)
  size_t merged_ = 0;  // items merged and gone from the window
  size_t idle_readers_ = 0;  // readers waiting for an item
  bool closed_ = false;
  bool merge_waiting_ = false;
};

}  // namespace

ScanResult scan_tree_parallel(const std::filesystem::path& repo_root,
                              const std::vector<std::filesystem::path>& roots,
                              const std::vector<std::string>& exclude, const StageSet& stages,
                              const ScanOptions& options, unsigned jobs) {
  const unsigned threads = std::min(jobs, MAX_SCAN_JOBS);
  if (threads <= 1) return scan_tree(repo_root, roots, exclude, stages, options);
  ScanWindow window(window_size(threads), stages, options.id_prefixes);
  std::vector<std::jthread> readers;
  // Declared after the readers, so that it runs before they are joined.
  struct Abandon {
    ScanWindow& window;
    ~Abandon() { window.abandon(); }
  } abandon{window};
  for (unsigned i = 0; i < threads; ++i) {
    try {
      readers.emplace_back([&window] { window.read_files(); });
    } catch (const std::system_error&) {
      break;  // read with the threads there are
    }
  }
  ScanResult merged;
  if (readers.empty()) {
    window.close(merged);
    return scan_tree(repo_root, roots, exclude, stages, options);
  }
  ScanSource source(repo_root, roots, exclude, options);
  while (std::optional<ScanItem> item = source.next()) window.add(*std::move(item), merged);
  window.close(merged);
  return merged;
}

}  // namespace zandrel
