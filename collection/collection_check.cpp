// --check over collections: a list of disks to check, worked through by a few
// threads, the reports written in the list's order.
#include "collection/collection_check.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "check/report_format.h"
#include "host/disk/collection_cache.h"
#include "host/disk/collection_scan.h"

namespace qvd {

namespace {

// One disk to check: a DISK as named, or a disk of a collection.
struct CheckItem {
  std::string path;  // the DISK as named, or the collection
  std::optional<CollectionDisk> disk;
};

// The disks of the collection at `path`, or none when it holds none (then
// `path` is checked as one disk, and its report says what it is).
std::vector<CheckItem> CollectionItems(const std::string& path, const CheckOptions& options) {
  std::vector<CheckItem> items;
  if (IsOneDisk(path, options.archive_module)) return items;
  CollectionIndex earlier, index;
  const bool cached = LoadCollectionIndex(path, earlier);
  ScanOptions scan;
  scan.archive_module = options.archive_module;
  scan.earlier = cached ? &earlier : nullptr;
  std::string error;
  if (!ScanCollection(path, scan, index, error)) return items;
  SaveCollectionIndex(path, index);
  for (const FileRecord& r : index.files) {
    for (const CollectionDisk& d : r.disks) {
      if (!d.file.empty() || !d.inner.empty()) items.push_back({path, d});
    }
  }
  return items;
}

std::string ReportName(const CheckItem& item) {
  std::string place = item.disk->place;
  std::replace(place.begin(), place.end(), '\\', '/');
  return item.path + "/" + place;
}

DiskReport Check(const CheckItem& item, const CheckOptions& options) {
  if (!item.disk) return CheckDisk(item.path, options);
  const CollectionDisk& d = *item.disk;
  DiskReport report;
  std::string error = d.problem;
  if (d.Readable() && d.inner.empty()) {
    report = CheckDisk(item.path + "/" + d.file, options);
    report.disk = ReportName(item);
    return report;
  }
  if (d.Readable()) {
    if (std::unique_ptr<ListedDisk> disk =
            OpenDiskInArchive(item.path, d, options.archive_module, error)) {
      return CheckListedDisk(ReportName(item), std::move(disk), options);
    }
  }
  report.disk = ReportName(item);
  report.open_error = error;
  report.findings.push_back(
      {Level::Error, "disk-unopenable", "disk", "the disk cannot be opened: " + error});
  return report;
}

}  // namespace

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

int RunCollectionCheck(const std::vector<std::string>& disks, CheckFormat format, int jobs,
                       const CheckOptions& options, std::FILE* out, std::FILE* err, bool progress) {
  std::vector<CheckItem> items;
  if (disks.empty()) items.push_back({".", std::nullopt});
  for (const std::string& path : disks) {
    std::vector<CheckItem> inside = CollectionItems(path, options);
    if (inside.empty()) items.push_back({path, std::nullopt});
    items.insert(items.end(), inside.begin(), inside.end());
  }

  std::vector<std::optional<DiskReport>> reports(items.size());
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < items.size(); i = next++) {
      DiskReport report = Check(items[i], options);
      std::lock_guard<std::mutex> lock(mutex);
      reports[i] = std::move(report);
      done.notify_all();
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(1, jobs)), items.size());
  // The workers check; this thread writes the reports in order meanwhile.
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);

  bool errors = false, unopened = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::optional<DiskReport> report;
    {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return reports[i].has_value(); });
      report = std::move(reports[i]);
      reports[i].reset();
    }
    unopened |= !report->opened;
    errors |= report->Count(Level::Error) > 0;
    if (format == CheckFormat::Json) {
      std::fputs(FormatJson(*report).c_str(), out);
    } else {
      if (i > 0) std::fputc('\n', out);
      std::fputs(FormatText(*report).c_str(), out);
    }
    std::fflush(out);
    if (progress) {
      std::fprintf(err, "\rqvdmenu: %zu of %zu disks checked", i + 1, items.size());
      std::fflush(err);
    }
  }
  for (std::thread& w : workers) w.join();
  if (progress) std::fprintf(err, "\r%*s\r", 60, "");
  if (unopened) return CheckNoInput;
  return errors ? CheckFoundErrors : CheckClean;
}

}  // namespace qvd
