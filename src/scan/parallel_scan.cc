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

// Batches between the walk and the merge, per thread: enough that a helper
// finds work while the walk passes through directories with little to read,
// few enough that a file is read soon after the walk met it. On the
// benchmark repository two threads took 144 ms with 8, 140 ms with 1 and
// 122 ms with 2 (bench/run-all.sh).
constexpr size_t BATCHES_PER_THREAD = 2;

// Of the process's descriptor limit, the part the window may take (its
// files hold their directories open); the rest is left to the walk itself,
// to the file each thread has open and to the caller.
constexpr rlim_t WINDOW_SHARE_OF_DESCRIPTORS = 4;

// How work moves from the walk to the threads: batches between the walk and
// the merge, and the directories a batch may hold open. A batch ends at
// SCAN_BATCH_FILES items or at its share of directories, whichever comes
// first, so that the window, with the batch being filled, never holds more
// descriptors than its share of the limit.
struct WindowShape {
  size_t batches = 1;
  size_t batch_directories = 1;
};

WindowShape window_shape(unsigned threads) {
  size_t descriptors = SCAN_BATCH_FILES * (BATCHES_PER_THREAD * threads + 1);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    descriptors = std::min<size_t>(descriptors, limit.rlim_cur / WINDOW_SHARE_OF_DESCRIPTORS);
  }
  descriptors = std::max<size_t>(descriptors, 2);
  WindowShape shape;
  shape.batches = std::min<size_t>(BATCHES_PER_THREAD * threads, descriptors - 1);
  shape.batch_directories = descriptors / (shape.batches + 1);
  return shape;
}

using Batch = std::vector<ScanItem>;

// The records of a batch, in its order: failures of the walk as they are,
// files read and scanned with `reader`.
ScanResult scan_batch(FileReader& reader, Batch batch) {
  ScanResult result;
  for (ScanItem& item : batch) append_item_records(result, reader, std::move(item));
  return result;
}

// The batches between the walk and the merge, in a ring of slots indexed by
// walk order. The walking thread adds batches, merges finished ones from the
// front, and scans the oldest waiting batch itself rather than sleep when
// the ring is full; helper threads take batches in order and fill in their
// records. A thread is woken only when there is something for it: a helper
// when a batch comes and it is idle, the walking thread when the batch it
// waits on is done.
class ScanWindow {
 public:
  ScanWindow(size_t batches, const StageSet& stages, const ScanOptions& options)
      : slots_(batches), stages_(stages), options_(options) {}

  // Runs a helper until the window is closed and no batch is left to take.
  void help() {
    FileReader reader(stages_, options_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (taken_ == added_ && !closed_) {
        ++idle_helpers_;
        work_ready_.wait(lock, [&] { return taken_ < added_ || closed_; });
        --idle_helpers_;
      }
      if (taken_ == added_) return;  // closed and nothing left
      scan_next(lock, reader);
    }
  }

  // Adds the next batch in walk order. While the window is full, merges
  // into `merged` what is done at its front and scans waiting batches with
  // `reader`.
  void add(Batch batch, ScanResult& merged, FileReader& reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (added_ - merged_ == slots_.size()) make_progress(lock, merged, reader);
    slots_[added_ % slots_.size()].batch = std::move(batch);
    ++added_;
    const bool wake = idle_helpers_ > 0;
    lock.unlock();
    if (wake) work_ready_.notify_one();
  }

  // Tells the helpers that nothing more comes, scans with `reader` what no
  // helper has taken yet, and merges into `merged` every batch left.
  void close(ScanResult& merged, FileReader& reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    work_ready_.notify_all();
    while (merged_ < added_) make_progress(lock, merged, reader);
  }

  // Tells the helpers that nothing more comes, merging nothing: lets them
  // end when the walk is left by an exception.
  void abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    work_ready_.notify_all();
  }

 private:
  struct Slot {
    Batch batch;        // to scan, until a thread takes it
    ScanResult result;  // once done
    bool done = false;
  };

  // Takes the oldest batch no thread has taken and scans it with the lock
  // released.
  void scan_next(std::unique_lock<std::mutex>& lock, FileReader& reader) {
    const size_t index = taken_++;
    Slot& slot = slots_[index % slots_.size()];
    Batch batch = std::move(slot.batch);
    slot.batch.clear();
    lock.unlock();
    ScanResult found = scan_batch(reader, std::move(batch));
    lock.lock();
    slot.result = std::move(found);
    slot.done = true;
    // Waking the walking thread for any other batch would only put it back
    // to sleep.
    if (merge_waiting_ && index == merged_) slot_done_.notify_one();
  }

  // One step towards emptying the window, on the walking thread: merges the
  // front batch if it is done, else scans a batch no helper has taken, else
  // waits for the front batch.
  void make_progress(std::unique_lock<std::mutex>& lock, ScanResult& merged, FileReader& reader) {
    Slot& front = slots_[merged_ % slots_.size()];
    if (!front.done) {
      if (taken_ < added_) {
        scan_next(lock, reader);
        return;
      }
      merge_waiting_ = true;
      slot_done_.wait(lock, [&] { return front.done; });
      merge_waiting_ = false;
    }
    ScanResult result = std::move(front.result);
    front.result = ScanResult();
    front.done = false;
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
  const ScanOptions& options_;
  size_t added_ = 0;         // batches added so far
  size_t taken_ = 0;         // batches threads have taken
  size_t merged_ = 0;        // batches merged and gone from the window
  size_t idle_helpers_ = 0;  // helpers waiting for a batch
  bool closed_ = false;
  bool merge_waiting_ = false;
};

}  // namespace

// [impl->ZR-SCAN-PARALLEL-001]
ScanResult scan_tree_parallel(const std::filesystem::path& repo_root,
                              const std::vector<std::filesystem::path>& roots,
                              const std::vector<std::string>& exclude, const StageSet& stages,
                              const ScanOptions& options, unsigned jobs) {
  const unsigned threads = std::min(jobs, MAX_SCAN_JOBS);
  if (threads <= 1) return scan_tree(repo_root, roots, exclude, stages, options);
  const WindowShape shape = window_shape(threads);
  ScanWindow window(shape.batches, stages, options);
  std::vector<std::jthread> helpers;
  // Declared after the helpers, so that it runs before they are joined.
  struct Abandon {
    ScanWindow& window;
    ~Abandon() { window.abandon(); }
  } abandon{window};
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back([&window] { window.help(); });
    } catch (const std::system_error&) {
      break;  // scan with the threads there are
    }
  }
  if (helpers.empty()) return scan_tree(repo_root, roots, exclude, stages, options);

  FileReader reader(stages, options);
  ScanResult merged;
  ScanSource source(repo_root, roots, exclude, options);
  Batch batch;
  batch.reserve(SCAN_BATCH_FILES);
  // Directories the batch holds open, counting each run of files in one
  // directory once (and a directory met again after a subdirectory again).
  size_t batch_directories = 0;
  const DirDescriptor* last_directory = nullptr;
  while (std::optional<ScanItem> item = source.next()) {
    if (const FoundFile* file = std::get_if<FoundFile>(&*item)) {
      const DirDescriptor* directory = file->location.dir.get();
      if (directory != nullptr && directory != last_directory) {
        ++batch_directories;
        last_directory = directory;
      }
    }
    batch.push_back(*std::move(item));
    if (batch.size() == SCAN_BATCH_FILES || batch_directories == shape.batch_directories) {
      window.add(std::move(batch), merged, reader);
      batch = Batch();
      batch.reserve(SCAN_BATCH_FILES);
      batch_directories = 0;
      last_directory = nullptr;
    }
  }
  if (!batch.empty()) window.add(std::move(batch), merged, reader);
  window.close(merged, reader);
  return merged;
}

}  // namespace zandrel
