// Where the browser's list of disks comes from while it runs: a scan in a
// thread of its own, with the index kept from the last run shown at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/collection/collection_disk.h"
#include "host/collection/path_class.h"
#include "host/disk/archive_module_client.h"

namespace qvd {

class DiskFeed {
 public:
  virtual ~DiskFeed() = default;
  // Brings `disks` up to date with what is known now (it may be replaced as
  // a whole when a scan ends). True while more is to come.
  virtual bool Update(std::vector<CollectionDisk>& disks) = 0;
  // Ends the scan early, and waits for it.
  virtual void Stop() {}
};

// The disks of one index, in its order.
std::vector<CollectionDisk> IndexDisks(const CollectionIndex& index);

// Scans the collection at `path` in a thread. The cached index of an earlier
// run is shown until the scan ends, and the scan reads again only the files
// that changed since; the new index is kept when the scan is whole.
class ScanFeed final : public DiskFeed {
 public:
  // `classified`: the path classified already, whose opened archive the
  // scan reads instead of opening it again.
  ScanFeed(std::string path, ArchiveModuleGetter archive_module,
           std::optional<PathClass> classified = std::nullopt);
  ~ScanFeed() override;
  ScanFeed(const ScanFeed&) = delete;
  ScanFeed& operator=(const ScanFeed&) = delete;

  bool Update(std::vector<CollectionDisk>& disks) override;
  void Stop() override;
  // Waits until the scan has ended by itself.
  void WaitForEnd();
  // Waits until a disk inside the collection is known, or the scan has
  // ended: true when one is.
  bool WaitForFirst();
  // Why the scan could not start (the collection cannot be read); empty when it could.
  std::string Error();
  // Ends the scan (as Stop does) and gives back the path classified that it
  // was given, its opened archive as the scan left it, to be read on.
  std::optional<PathClass> TakeClassified();
  // Why the cache folder is not used, as one line; empty when it is.
  const std::string& CacheRefusal() const { return cache_refusal_; }

 private:
  void Scan();

  std::string path_;
  ArchiveModuleGetter archive_module_;
  std::optional<PathClass> classified_;
  CollectionIndex earlier_;           // the kept index, taken by the scan
  std::vector<CollectionDisk> kept_;  // its disks, for the first Update
  bool cached_ = false;
  std::string cache_refusal_;
  bool kept_inside_ = false;  // the kept list has a disk inside
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CollectionDisk> found_;  // so far, or all when done_
  bool done_ = false;
  bool handed_cached_ = false;  // the kept list has been given to Update
  bool handed_whole_ = false;   // the final list has been given to Update
  std::string error_;
  std::thread thread_;
};

}  // namespace qvd
