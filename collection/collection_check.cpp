// --check over collections: a list of disks to check, worked through by a few
// threads, the reports written in the list's order.
#include "collection/collection_check.h"

#include <malloc.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "check/plural.h"
#include "check/report_format.h"
#include "collection/open_archives.h"
#include "common/shown_text.h"
#include "host/collection/collection_cache.h"
#include "host/collection/collection_item.h"
#include "host/collection/collection_scan.h"
#include "host/collection/description.h"
#include "host/collection/description_text.h"
#include "host/collection/path_class.h"
#include "host/disk/dos_name.h"

namespace qvd {

namespace {

// One disk to check: a DISK as named, or a disk of a collection.
struct CheckItem {
  std::string path;                    // the DISK as named, or the collection
  std::optional<CollectionItem> disk;  // a disk of that collection
  // For the DISK as named: what it is, found once; an archive or image it
  // opened is checked as it is, not opened again.
  std::unique_ptr<PathClass> named;
};

// What the workers and the writer share: the list of disks, growing while
// the collections are scanned, and the reports, each kept until the writer
// has written it.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<CheckItem> items;
  bool listed = false;                             // no more items come
  std::deque<std::optional<std::string>> reports;  // by item, formatted
  std::size_t next = 0;                            // the next item to check
  bool errors = false, unopened = false;
  bool collections = false;  // a DISK named was a collection of disks
  CheckTotals totals;
  std::string cache_refusal;  // why the cache folder is not used, said once at the end

  void Add(CheckItem item) {
    std::lock_guard<std::mutex> lock(mutex);
    items.push_back(std::move(item));
    reports.emplace_back();
    changed.notify_all();
  }
};

// Adds the disks of the collection at `path` as the scan finds them; when
// `path` is one disk, or holds none, or cannot be scanned, `path` itself (its
// report then says what it is).
void ListDisks(const std::string& path, const CheckOptions& options, Shared& shared) {
  bool inside = false;
  auto named = std::make_unique<PathClass>(ClassifyPath(path, options.archive_module));
  if (named->kind == PathKind::Collection || LacksDiskId(*named)) {
    CollectionIndex earlier, index;
    std::string refusal;
    const bool cached = LoadCollectionIndex(path, earlier, &refusal);
    if (!refusal.empty()) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.cache_refusal = refusal;
    }
    ScanOptions scan;
    scan.archive_module = options.archive_module;
    scan.earlier = cached ? &earlier : nullptr;
    scan.root = named.get();
    std::optional<CollectionDisk> alone;  // the collection itself, a described disk
    scan.found = [&](const CollectionDisk& d) {
      if (d.file().empty() && d.inner().empty()) {
        if (d.described() && d.Readable()) alone = d;
        return;
      }
      inside = true;
      shared.Add({path, CollectionItem(path, d), nullptr});
    };
    std::string error;
    if (ScanCollection(path, scan, index, error) && HoldsDisksInside(index)) {
      SaveCollectionIndex(path, index);
    }
    if (!inside && alone) {
      shared.Add({path, CollectionItem(path, *alone), nullptr});
      return;
    }
  }
  if (inside) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.collections = true;
    return;
  }
  shared.Add({path, std::nullopt, std::move(named)});
}

// The report of a disk that cannot be opened, and why.
DiskReport Unopenable(const std::string& name, const std::string& error,
                      const CheckOptions& options) {
  DiskReport report;
  report.disk = name;
  report.shown = options.level;
  report.open_error = error;
  report.findings.push_back(
      {Level::Error, "disk-unopenable", "disk", "the disk cannot be opened: " + error});
  return report;
}

// Whether a program the description names is on the disk: among the
// programs found, or at the disk's root.
bool ProgramThere(const CollectionDisk& d, ListedDisk& disk, const std::string& name) {
  for (const std::string& path : SplitLines(d.programs())) {
    const std::size_t cut = path.rfind('\\');
    if (SameDosName(cut == std::string::npos ? path : path.substr(cut + 1), name)) return true;
  }
  int handle = 0;
  if (disk.Open(name, handle) != 0) return false;
  disk.Close(handle);
  return true;
}

// A described disk has no DISKID.QVD to miss; its FILE_ID.DIZ is checked
// against the convention instead, and the programs its description names
// are looked for.
void CheckDescribed(const CollectionItem& item, const CheckOptions& options, DiskReport& report) {
  const CollectionDisk& d = item.disk();
  std::erase_if(report.findings, [](const Finding& f) { return f.code == "diskid-missing"; });
  std::string error;
  std::unique_ptr<ListedDisk> disk = item.OpenListed(options.archive_module, error);
  if (!disk) return;
  report.findings.push_back({Level::Note, "described", "disk",
                             "no DISKID.QVD: a described disk, shown with its file view"});
  std::string diz;
  if (ReadDiskFile(*disk, DizName, MaxDescriptionBytes, diz) == 0) {
    for (const std::string& note : DizConventionNotes(diz))
      report.findings.push_back({Level::Note, "diz-convention", DizName, "FILE_ID.DIZ: " + note});
  }
  for (const std::string& name : ProgramsNamed(SplitLines(d.description()))) {
    if (!ProgramThere(d, *disk, name)) {
      report.findings.push_back({Level::Warning, "described-program-missing", "disk",
                                 "the description names " + name + ", which is not on the disk"});
    }
  }
}

// A worker's way to the archives of the collection: the list of those open,
// and the one it read last, held until it reads another.
struct ArchivesOfWorker {
  OpenArchives& open;
  std::shared_ptr<OpenArchives::Archive> held;
};

DiskReport CheckItemDisk(CheckItem& item, const CheckOptions& options, ArchivesOfWorker& archives) {
  if (!item.disk) {
    // The DISK as named, as it was found: an archive or image opened already
    // (also one named by its address inside archives), a folder, or neither.
    PathClass& named = *item.named;
    if (named.kind == PathKind::Neither) return Unopenable(item.path, named.error, options);
    if (named.disk.disk) return CheckListedDisk(item.path, std::move(named.disk.disk), options);
    return CheckDisk(item.path, options);
  }
  const CollectionDisk& d = item.disk->disk();
  const std::string name = item.disk->Address();
  if (!d.Readable()) return Unopenable(name, std::string(d.problem()), options);
  // Opened again as the scan found it, through its address.
  // A described disk may be an archive that holds disks too, or a folder
  // without DISKID.QVD.
  OpenedItem opened;
  if (item.disk->InArchive()) {
    // Inside an archive of the collection's folder: read through that
    // archive, opened once for all the disks in it.
    archives.held = archives.open.For(*item.disk, options.archive_module);
    opened.found = OpenArchives::Open(*item.disk, *archives.held, options.archive_module);
  } else {
    opened = item.disk->Open(options.archive_module);
  }
  PathClass& found = opened.found;
  const bool disk =
      found.kind == PathKind::Disk || (d.described() && found.kind != PathKind::Neither);
  if (disk && found.disk.disk) {
    return CheckListedDisk(name, std::move(found.disk.disk), options);
  }
  if (disk) {
    // A folder disk, read in place through the folder held.
    DiskReport report = CheckDisk(opened.at, options);
    report.disk = name;
    return report;
  }
  return Unopenable(
      name, found.kind == PathKind::Neither ? WithoutPath(found.error, name) : "no longer a disk",
      options);
}

DiskReport Check(CheckItem& item, const CheckOptions& options, ArchivesOfWorker& archives) {
  DiskReport report = CheckItemDisk(item, options, archives);
  if (item.disk && item.disk->disk().described() && report.opened)
    CheckDescribed(*item.disk, options, report);
  return report;
}

}  // namespace

void CheckTotals::Add(const DiskReport& report) {
  ++checked;
  if (report.Count(Level::Error) > 0) {
    ++with_errors;
  } else if (report.Count(Level::Warning) > 0) {
    ++with_warnings;
  } else {
    ++fine;
  }
}

std::string CheckTotals::Line() const {
  return Plural(checked, "disk", "disks") + " checked: " + std::to_string(with_errors) +
         " with errors, " + std::to_string(with_warnings) + " with warnings, " +
         std::to_string(fine) + " fine\n";
}

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

int RunCollectionCheck(const std::vector<std::string>& disks, CheckFormat format, int jobs,
                       const CheckOptions& options, std::FILE* out, std::FILE* err, bool progress) {
  // The archive reader turns each ZIP entry's DOS time into a time_t with
  // mktime, which takes the C library's time zone lock and rereads the zone
  // (with TZ unset, a stat of /etc/localtime) on every call: several jobs
  // then queue on that lock. A check never shows a time, so its process
  // keeps to a fixed zone, set here before any thread starts.
  ::setenv("TZ", "UTC0", 1);
  // Each disk's check takes and frees a few large blocks; handed back to the
  // system every time, each would cost every processor of the process a TLB
  // flush. Kept instead: the peak is still a few disks' worth.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  Shared shared;
  // The collections are scanned while the first disks found are checked.
  std::thread lister([&] {
    if (disks.empty()) {
      shared.Add({".", std::nullopt,
                  std::make_unique<PathClass>(ClassifyPath(".", options.archive_module))});
    }
    for (const std::string& path : disks) ListDisks(path, options, shared);
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.listed = true;
    shared.changed.notify_all();
  });
  // Each worker checks the next disk and formats its report; this thread
  // writes the reports in list order meanwhile.
  OpenArchives open_archives;
  auto work = [&] {
    ArchivesOfWorker archives{open_archives, nullptr};
    for (;;) {
      CheckItem item;
      std::size_t i = 0;
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock,
                            [&] { return shared.next < shared.items.size() || shared.listed; });
        if (shared.next == shared.items.size()) return;
        i = shared.next++;
        item = std::move(shared.items[i]);
      }
      const DiskReport report = Check(item, options, archives);
      std::string text = format == CheckFormat::Json ? FormatJson(report) : FormatText(report);
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.unopened |= !report.opened;
      shared.errors |= report.Count(Level::Error) > 0;
      shared.totals.Add(report);
      shared.reports[i] = std::move(text);
      shared.changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < std::max(1, jobs); ++t) workers.emplace_back(work);

  for (std::size_t i = 0;; ++i) {
    std::string text;
    std::size_t known = 0;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] {
        return (i < shared.reports.size() && shared.reports[i].has_value()) ||
               (shared.listed && i == shared.items.size());
      });
      if (i == shared.items.size()) break;
      text = std::move(*shared.reports[i]);
      shared.reports[i].reset();
      known = shared.items.size();
    }
    if (format == CheckFormat::Plain && i > 0) std::fputc('\n', out);
    std::fputs(text.c_str(), out);
    std::fflush(out);
    if (progress) {
      std::fprintf(err, "\rqvdmenu: %zu of %s checked", i + 1,
                   Plural(static_cast<int64_t>(known), "disk", "disks").c_str());
      std::fflush(err);
    }
  }
  lister.join();
  for (std::thread& w : workers) w.join();
  if (progress) std::fprintf(err, "\r%*s\r", 60, "");
  if (format == CheckFormat::Plain && (shared.collections || shared.totals.checked > 1)) {
    std::fputs(("\n" + shared.totals.Line()).c_str(), out);
    std::fflush(out);
  }
  if (!shared.cache_refusal.empty())
    std::fprintf(err, "qvdmenu: %s\n", ShownOnTerminal(shared.cache_refusal).c_str());
  if (shared.unopened) return CheckNoInput;
  return shared.errors ? CheckFoundErrors : CheckClean;
}

}  // namespace qvd
