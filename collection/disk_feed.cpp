// The scan behind the browser, in a thread of its own.
#include "collection/disk_feed.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <utility>

#include "host/collection/collection_cache.h"
#include "host/collection/collection_scan.h"

namespace qvd {

// Feeds the browser with a collection's disks while a second thread scans it. The constructor
// loads the cached index, if there is one, and starts Scan; Update hands over the cached disks
// first, or else those found so far, and at the end the whole list in the index's order. The
// threads share found_, done_ and error_ under mutex_, and changed_ wakes WaitForFirst; the cached
// data is in place before the thread starts.
std::vector<CollectionDisk> IndexDisks(const CollectionIndex& index) {
  std::size_t count = 0;
  for (const FileRecord& r : index.files) count += r.disks.size();
  std::vector<CollectionDisk> disks;
  disks.reserve(count);
  for (const FileRecord& r : index.files) disks.insert(disks.end(), r.disks.begin(), r.disks.end());
  return disks;
}

ScanFeed::ScanFeed(std::string path, ArchiveModuleGetter archive_module,
                   std::optional<PathClass> classified)
    : path_(std::move(path)),
      archive_module_(std::move(archive_module)),
      classified_(std::move(classified)) {
  cached_ = LoadCollectionIndex(path_, earlier_, &cache_refusal_);
  if (cached_) kept_ = IndexDisks(earlier_);
  kept_inside_ = std::any_of(kept_.begin(), kept_.end(), [](const CollectionDisk& d) {
    return !d.file().empty() || !d.inner().empty();
  });
  // The scan takes no signal: they stay with the thread that runs the
  // terminal, whatever it blocks or catches.
  sigset_t all, before;
  // A new thread inherits its creator's signal mask, so everything is blocked just around the
  // creation and the caller's own mask is put back afterwards.
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread([this] { Scan(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ScanFeed::~ScanFeed() { Stop(); }

void ScanFeed::Scan() {
  ScanOptions options;
  options.archive_module = archive_module_;
  options.earlier = cached_ ? &earlier_ : nullptr;
  options.stop = &stop_;
  if (classified_) options.root = &*classified_;
  // With a cached list to show, nothing is passed on piecemeal: found_ stays empty until the scan
  // ends.
  if (!cached_) {
    options.found = [this](const CollectionDisk& disk) {
      std::lock_guard<std::mutex> lock(mutex_);
      found_.push_back(disk);
      changed_.notify_all();
    };
  }
  CollectionIndex index;
  std::string error;
  const bool scanned = ScanCollection(path_, options, index, error);
  // Must come before the disks are moved out of index below; a scan that was stopped does not
  // replace the kept index.
  if (scanned && !stop_.load() && HoldsDisksInside(index)) SaveCollectionIndex(path_, index);
  std::vector<CollectionDisk> all;
  std::size_t count = 0;
  for (const FileRecord& r : index.files) count += r.disks.size();
  all.reserve(count);
  for (FileRecord& r : index.files) {
    for (CollectionDisk& d : r.disks) all.push_back(std::move(d));
  }
  index = {};
  std::lock_guard<std::mutex> lock(mutex_);
  if (scanned) {
    found_ = std::move(all);
  } else {
    error_ = error;
  }
  done_ = true;
  changed_.notify_all();
}

bool ScanFeed::Update(std::vector<CollectionDisk>& disks) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cached_ && !handed_cached_) {
    // The kept list first, whole, even when the scan has ended already.
    disks = std::move(kept_);
    kept_ = {};
    handed_cached_ = true;
  } else if (done_ && !handed_whole_) {
    disks = std::move(found_);
    found_ = {};
    handed_whole_ = true;
  } else if (!done_ && !cached_ && disks.size() < found_.size()) {
    // Until done_ is set found_ only grows, so the size of the caller's list tells what it has:
    // with 3 of 5 handed over, entries 3 and 4 are appended. The caller must pass the same list
    // each time, neither reordered nor cut.
    disks.insert(disks.end(), found_.begin() + static_cast<std::ptrdiff_t>(disks.size()),
                 found_.end());
  }
  return !handed_whole_;
}

void ScanFeed::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ScanFeed::WaitForEnd() {
  if (thread_.joinable()) thread_.join();
}

bool ScanFeed::WaitForFirst() {
  // The collection itself, listed as a file that is no disk, is not one of its disks.
  auto inside = [this] {
    return std::any_of(found_.begin(), found_.end(), [](const CollectionDisk& d) {
      return !d.file().empty() || !d.inner().empty();
    });
  };
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_ || kept_inside_ || inside(); });
  return kept_inside_ || inside();
}

std::optional<PathClass> ScanFeed::TakeClassified() {
  // Scan holds a pointer into classified_, so its thread must have ended before the value is moved
  // out. A second call gives nullopt.
  Stop();
  return std::exchange(classified_, std::nullopt);
}

std::string ScanFeed::Error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace qvd
