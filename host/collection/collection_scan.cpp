// Finding the disks of a collection. A folder is walked in natural order down
// to MaxCollectionDepth, each folder held by its descriptor and the next
// opened beneath it; a folder holding DISKID.QVD is a disk and is not looked
// into further. A file is read only when its name or first bytes promise a
// disk, through the descriptor it was opened by. An archive that holds disks
// without being one is a container whose entries (at any folder depth up to
// the same limit) are disks in turn, read one at a time into anonymous memory
// (a memfd, named through /proc/self/fd) so that the archive reader opens
// them as it opens any file; archives inside it are looked into likewise, to
// MaxArchiveLevels archives in all.
#include "host/collection/collection_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "common/io_errors.h"
#include "common/types.h"
#include "host/collection/description.h"
#include "host/collection/disk_in_archive.h"
#include "host/collection/in_collection.h"
#include "host/collection/listed_folder.h"
#include "host/collection/natural_order.h"
#include "host/collection/path_class.h"
#include "host/disk/borrowed_disk.h"
#include "host/disk/descriptor.h"
#include "host/disk/disk.h"
#include "host/disk/disk_promise.h"
#include "host/disk/dos_name.h"
#include "host/disk/folder_source.h"
#include "host/disk/held_folder.h"
#include "host/disk/rooted_disk.h"

namespace qvd {

namespace {

constexpr std::size_t DiskIdBytes = 64 * 1024;
constexpr const char* NoDiskId = "no DISKID.QVD";

// Splits DISKID.QVD's text into its six lines by the DOS text rules: CR (an
// LF right after it belongs to it) or a lone LF ends a line, Ctrl-Z ends
// the text, a line keeps its first MaxText characters.
void SplitFields(std::string_view text, std::array<std::string, DiskIdFields>& fields) {
  std::size_t pos = 0;
  bool ended = false;
  for (std::string& field : fields) {
    field.clear();
    if (ended || pos >= text.size()) continue;
    std::size_t stop = pos;
    while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n' && text[stop] != 0x1A) {
      ++stop;
    }
    field = text.substr(pos, std::min<std::size_t>(stop - pos, MaxText));
    if (stop >= text.size() || text[stop] == 0x1A) {
      ended = true;
      continue;
    }
    pos = stop + 1;
    if (text[stop] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
}

// Reads DISKID.QVD (in `folder` of the disk, empty for its root) into the
// six fields: an empty string, or why it cannot be.
std::string ReadFields(DiskSource& disk, const std::string& folder,
                       std::array<std::string, DiskIdFields>& fields) {
  int handle = 0;
  const int code = disk.Open(folder.empty() ? "DISKID.QVD" : folder + "\\DISKID.QVD", handle);
  if (code == 2 || code == 3) return NoDiskId;
  if (code != IoOk) return "DISKID.QVD cannot be opened (error " + std::to_string(code) + ")";
  std::string text;
  char block[8192];
  int failed = IoOk;
  while (text.size() < DiskIdBytes) {
    std::size_t got = 0;
    failed = disk.Read(handle, reinterpret_cast<uint8_t*>(block), sizeof block, got);
    if (failed != IoOk || got == 0) break;
    text.append(block, got);
  }
  disk.Close(handle);
  if (failed != IoOk) return ReadProblem(disk, "DISKID.QVD", failed);
  SplitFields(text, fields);
  return "";
}

bool Stamp(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The last part of a path ("GAMES" of "/srv/GAMES/"); "." stays ".".
std::string LastPart(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Join(const std::string& a, const std::string& b, const char* sep) {
  return a.empty() ? b : a + sep + b;
}

// A disk without DISKID.QVD that a description or its programs make a
// described disk: its facts into `disk`, and true. `beside` is asked only
// when the disk has no description of its own; `own`, when given, is that
// description as read already (each file opened in an archive reads the
// archive again).
bool Describe(DiskParts& disk, ListedDisk& listed, const std::function<Description()>& beside,
              const Description* own = nullptr) {
  if (disk.problem != NoDiskId) return false;
  DescribedFacts facts;
  facts.description = own != nullptr ? *own : ReadOwnDescription(listed);
  if (!facts.description.damage.empty()) {
    disk.problem = DamagedArchive(facts.description.damage);
    return false;
  }
  if (facts.description.lines.empty()) facts.description = beside();
  facts.programs = FindDosPrograms(listed);
  if (!facts.Described()) return false;
  disk.problem.clear();
  disk.described = true;
  disk.description = JoinLines(facts.description.lines);
  disk.programs = JoinLines(facts.programs);
  return true;
}

std::pair<std::string, std::string> SplitLast(const std::string& path, char sep) {
  const std::size_t cut = path.rfind(sep);
  if (cut == std::string::npos) return {"", path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

// A FILES.BBS lists a whole folder: a larger one is read to its first 4 MiB.
constexpr std::size_t MaxFilesBbsBytes = 4u << 20;

// The FILES.BBS of a folder of the collection, read through the folder
// held: its text, and its time (0 for none), which is added to the time of
// each file it describes, so that an edited FILES.BBS has its files read
// again though they themselves are unchanged.
struct FolderBbs {
  std::string text;
  int64_t time = 0;
};

// The files of a folder as a disk's entries, for the described-folder test.
std::vector<DiskEntry> FileEntries(const std::vector<HeldEntry>& entries) {
  std::vector<DiskEntry> files;
  for (const HeldEntry& e : entries) {
    if (e.type == HeldEntry::Type::File) files.push_back({e.name, false, e.size, 0});
  }
  return files;
}

// Reads the file open on `fd` to at most `limit` bytes, and closes it.
std::string ReadHeld(int fd, std::size_t limit) {
  std::string bytes;
  char block[65536];
  while (fd >= 0 && bytes.size() < limit) {
    const ssize_t got = ::read(fd, block, std::min(sizeof block, limit - bytes.size()));
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  if (fd >= 0) ::close(fd);
  return bytes;
}

FolderBbs ReadFolderBbs(const HeldFolder& dir, const std::vector<HeldEntry>& entries) {
  FolderBbs bbs;
  for (const HeldEntry& e : entries) {
    if (e.type != HeldEntry::Type::File || !SameDosName(e.name, BbsName)) continue;
    int why = 0;
    bbs.text = ReadHeld(dir.OpenFile(e.name, why), MaxFilesBbsBytes);
    bbs.time = e.mtime_ns;
    break;
  }
  return bbs;
}

// The stamp of a described folder: its own size and time and those of its
// description (an edited FILE_ID.DIZ changes no folder's time).
FileStamp DescribedStamp(const HeldFolder& dir, const std::vector<HeldEntry>& entries) {
  FileStamp stamp;
  struct stat st {};
  if (::fstat(dir.fd(), &st) == 0) {
    stamp = {static_cast<uint64_t>(st.st_size),
             static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  for (const HeldEntry& e : entries) {
    if (e.type != HeldEntry::Type::File) continue;
    if (SameDosName(e.name, DizName) || SameDosName(e.name, SdiName)) {
      stamp.size += e.size;
      stamp.mtime_ns = std::max(stamp.mtime_ns, e.mtime_ns);
    }
  }
  return stamp;
}

// Whether a file promises a disk: its name, or its first bytes.
bool Promises(const std::string& name, int fd, uint64_t size) {
  if (DiskLikeName(name)) return true;
  std::vector<uint8_t> head(std::min<uint64_t>(PromiseHeadBytes, size));
  const ssize_t got = head.empty() ? 0 : ::pread(fd, head.data(), head.size(), 0);
  return got > 0 && LooksLikeDisk(head.data(), static_cast<std::size_t>(got), size);
}

class Scanner {
 public:
  Scanner(std::string root, const ScanOptions& options, CollectionIndex& index)
      : root_(std::move(root)), options_(options), index_(index) {
    if (options.earlier != nullptr) {
      for (FileRecord& r : options.earlier->files) earlier_.emplace(r.file, &r);
    }
  }

  bool Stopped() const { return options_.stop != nullptr && options_.stop->load(); }

  void Looked() const {
    if (options_.looked_at != nullptr) options_.looked_at->fetch_add(1, std::memory_order_relaxed);
  }

  // The collection's root: a folder, an archive of disks, the address of
  // one inside archives, or one disk.
  bool ScanRoot(std::string& error) {
    struct stat st {};
    const bool exists = ::stat(root_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
      int why = 0;
      HeldFolder top = HeldFolder::OpenRoot(root_, why);
      if (!top.Open()) {
        error = root_ + ": " + std::strerror(why);
        return false;
      }
      const bool one_disk = options_.root != nullptr ? options_.root->kind == PathKind::Disk
                                                     : IsOneDisk(root_, options_.archive_module);
      std::vector<HeldEntry> entries;
      if (one_disk) {
        ScanRootDisk();
      } else if (OneDescribedFolder(top, entries)) {
        ScanDescribedFolder(top, "", entries, [&] { return BesideRoot(); });
      } else {
        ScanFolder(top, "", 0, FolderBbs{});
        // A folder that holds no disk may be one described disk itself.
        if (FoundNone() && !Stopped() && DescribedFolder(FileEntries(entries)))
          ScanDescribedFolder(top, "", entries, [&] { return BesideRoot(); });
      }
      return true;
    }
    // A file of the host, or an address inside archives.
    FileRecord record{"", {}, {}};
    if (exists) {
      record.stamp = {static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
      if (Reuse("", record.stamp)) return true;
    }
    PathClass own;
    if (options_.root == nullptr) own = ClassifyPath(root_, options_.archive_module);
    PathClass& c = options_.root != nullptr ? *options_.root : own;
    if (c.kind == PathKind::Neither && !exists) {
      error = c.error;
      return false;
    }
    if (c.kind == PathKind::Collection && c.disk.disk &&
        ReadOwnDescription(*c.disk.disk).lines.empty()) {
      // In the archive that is the collection, a folder of programs is a disk.
      programs_make_disks_ = true;
      ScanArchive(*c.disk.disk, record, "", "", "", 0, c.levels);
    } else {
      DiskParts disk;
      disk.place = Place("");
      disk.kind = c.kind == PathKind::Neither ? DiskKind::None : c.disk.kind;
      if (c.kind == PathKind::Neither) {
        disk.problem = WithoutPath(c.error, root_);
      } else if (c.disk.disk) {
        disk.problem = ReadFields(*c.disk.disk, "", disk.fields);
        Describe(disk, *c.disk.disk, [&] { return BesideRoot(); });
      }
      Add(record, disk);
    }
    index_.files.push_back(std::move(record));
    return true;
  }

 private:
  // Whether the file open on `fd` lies inside the collection's folder.
  bool LiesInside(int fd) {
    if (root_real_.empty()) root_real_ = RealPath(root_);
    return LiesBeneath(root_real_, fd);
  }

  // The place of a host file in the collection; the collection itself is
  // named by its last part.
  std::string Place(const std::string& file) const {
    if (!file.empty()) {
      std::string place = file;
      std::replace(place.begin(), place.end(), '/', '\\');
      return place;
    }
    return LastPart(root_);
  }

  // A disk found at `rel`, of `kind`, its parts read after.
  DiskParts PartsAt(const std::string& rel, DiskKind kind = DiskKind::None) const {
    DiskParts disk;
    disk.place = Place(rel);
    disk.file = rel;
    disk.kind = kind;
    return disk;
  }

  // What the FILES.BBS beside the collection itself says of it: a disk
  // named alone is described by the FILES.BBS in the folder it lies in.
  Description BesideRoot() const {
    const std::filesystem::path alone = std::filesystem::path(root_).lexically_normal();
    const std::string name = alone.filename().string();
    if (name.empty()) return {};
    return FilesBbsDescription(alone.has_parent_path() ? alone.parent_path() : ".", name);
  }

  // The text of a FILES.BBS in an archive, read once for all its files:
  // `key` names the folder, `read` reads it.
  const std::string& FilesBbs(const std::string& key, const std::function<std::string()>& read) {
    if (bbs_key_ != key) {
      bbs_key_ = key;
      bbs_text_ = read();
    }
    return bbs_text_;
  }

  // What the FILES.BBS beside the entry `name` of an archive says of it;
  // `at` names the archive within the collection.
  Description BesideInArchive(ListedDisk& archive, const std::string& at, const std::string& name) {
    const std::pair<std::string, std::string> parts = SplitLast(name, '\\');
    const std::string& folder = parts.first;
    const std::string& text = FilesBbs(at + "\\" + folder, [&] {
      std::string bytes;
      ReadDiskFile(archive, Join(folder, BbsName, "\\"), MaxFilesBbsBytes, bytes);
      return bytes;
    });
    return FilesBbsEntry(text, parts.second);
  }

  bool FoundNone() const {
    return std::all_of(index_.files.begin(), index_.files.end(),
                       [](const FileRecord& r) { return r.disks.empty(); });
  }

  // The collection's folder is one described disk, not looked into: it has
  // a description of its own, or DOS programs, nothing that promises a disk
  // and no folder of a menu disk beside them (an unpacked game whose folders
  // hold more of its programs). Its entries are kept in `entries`.
  bool OneDescribedFolder(const HeldFolder& top, std::vector<HeldEntry>& entries) {
    int why = 0;
    if (!top.List(entries, why)) return false;
    const std::vector<DiskEntry> files = FileEntries(entries);
    if (DescribedFolder(files, false)) return true;
    if (!DescribedFolder(files)) return false;
    return std::none_of(entries.begin(), entries.end(), [&](const HeldEntry& e) {
      if (e.type != HeldEntry::Type::Folder) return false;
      HeldFolder sub = top.OpenFolder(e.name, why);
      std::vector<HeldEntry> inside;
      if (!sub.Open() || !sub.List(inside, why)) return false;
      return std::any_of(inside.begin(), inside.end(), [](const HeldEntry& i) {
        return i.type == HeldEntry::Type::File && SameDosName(i.name, "DISKID.QVD");
      });
    });
  }

  // A folder without DISKID.QVD that is described, read through the folder
  // held.
  void ScanDescribedFolder(const HeldFolder& dir, const std::string& rel,
                           const std::vector<HeldEntry>& entries,
                           const std::function<Description()>& beside, int64_t beside_time = 0) {
    FileStamp stamp = DescribedStamp(dir, entries);
    stamp.mtime_ns += beside_time;
    if (Reuse(rel, stamp)) return;
    FileRecord record{rel, stamp, {}};
    DiskParts disk = PartsAt(rel, DiskKind::Folder);
    disk.problem = NoDiskId;
    ListedFolder folder(FdPath(dir.fd()));
    if (Describe(disk, folder, beside)) Add(record, disk);
    index_.files.push_back(std::move(record));
  }

  void Add(FileRecord& record, const DiskParts& parts) {
    record.disks.emplace_back(parts);
    if (options_.found) options_.found(record.disks.back());
  }

  // Takes the disks of an unchanged file from the earlier index.
  bool Reuse(const std::string& file, const FileStamp& stamp) {
    const auto it = earlier_.find(file);
    if (it == earlier_.end() || !(it->second->stamp == stamp)) return false;
    FileRecord record = std::move(*it->second);
    earlier_.erase(it);
    if (options_.found) {
      for (const CollectionDisk& d : record.disks) options_.found(d);
    }
    index_.files.push_back(std::move(record));
    return true;
  }

  // A folder of the collection, held by its descriptor: the folders below
  // it are opened beneath it, never through a link, so that one swapped for
  // a link while the walk runs is refused.
  // `parent` is the FILES.BBS of the folder this one lies in.
  void ScanFolder(const HeldFolder& dir, const std::string& rel, int depth,
                  const FolderBbs& parent) {
    std::vector<HeldEntry> entries;
    int why = 0;
    if (!dir.List(entries, why)) return;
    if (!rel.empty()) {
      for (const HeldEntry& e : entries) {
        if (e.type == HeldEntry::Type::File && SameDosName(e.name, "DISKID.QVD")) {
          ScanFolderDisk(dir, rel, e);
          return;
        }
      }
      if (DescribedFolder(FileEntries(entries))) {
        const std::string name = SplitLast(rel, '/').second;
        ScanDescribedFolder(
            dir, rel, entries, [&] { return FilesBbsEntry(parent.text, name); }, parent.time);
        return;
      }
    }
    const FolderBbs bbs = ReadFolderBbs(dir, entries);
    std::sort(entries.begin(), entries.end(),
              [](const HeldEntry& a, const HeldEntry& b) { return NaturalLess(a.name, b.name); });
    for (const HeldEntry& e : entries) {
      if (Stopped()) return;
      Looked();
      const std::string child = Join(rel, e.name, "/");
      if (e.type == HeldEntry::Type::File || e.type == HeldEntry::Type::Link) {
        ScanFile(dir, child, e, bbs);
      } else if (e.type == HeldEntry::Type::Folder && depth < MaxCollectionDepth) {
        HeldFolder sub = dir.OpenFolder(e.name, why);
        if (sub.Open()) ScanFolder(sub, child, depth + 1, bbs);
      }
    }
  }

  // A folder disk: known by its DISKID.QVD's size and time, read through
  // the folder held.
  void ScanFolderDisk(const HeldFolder& dir, const std::string& rel, const HeldEntry& disk_id) {
    const FileStamp stamp{disk_id.size, disk_id.mtime_ns};
    if (Reuse(rel, stamp)) return;
    FileRecord record{rel, stamp, {}};
    DiskParts disk = PartsAt(rel, DiskKind::Folder);
    FolderSource source(FdPath(dir.fd()));
    disk.problem = ReadFields(source, "", disk.fields);
    Add(record, disk);
    index_.files.push_back(std::move(record));
  }

  // A file of a folder of the collection: opened beneath its folder (a link
  // only where the file it leads to lies inside the collection), and read as
  // a disk only when its name or its first bytes promise one.
  void ScanFile(const HeldFolder& dir, const std::string& rel, const HeldEntry& entry,
                const FolderBbs& bbs) {
    // An empty file promises nothing by its bytes: not even opened.
    if (entry.type == HeldEntry::Type::File && entry.size == 0 && !DiskLikeName(entry.name)) return;
    // An unchanged file, as the listing saw it, is not opened again.
    if (entry.type == HeldEntry::Type::File &&
        Reuse(rel, {entry.size, entry.mtime_ns + bbs.time})) {
      return;
    }
    int why = 0;
    int fd = -1;
    if (entry.type == HeldEntry::Type::Link) {
      fd = ::openat(dir.fd(), entry.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0 && !LiesInside(fd)) {
        ::close(fd);
        return;
      }
    } else {
      fd = dir.OpenFile(entry.name, why);
    }
    Fd file(fd);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (entry.type == HeldEntry::Type::File && DiskLikeName(entry.name)) {
        FileRecord record{rel, {entry.size, entry.mtime_ns}, {}};
        DiskParts disk = PartsAt(rel);
        disk.problem =
            std::string("cannot be opened (") + std::strerror(why != 0 ? why : EACCES) + ")";
        Add(record, disk);
        index_.files.push_back(std::move(record));
      }
      return;
    }
    const FileStamp stamp{
        static_cast<uint64_t>(st.st_size),
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + bbs.time};
    if (Reuse(rel, stamp)) return;
    FileRecord record{rel, stamp, {}};
    if (Promises(entry.name, fd, stamp.size)) {
      const std::string name = entry.name;
      ScanDiskFile(FdPath(fd), rel, record, [&] { return FilesBbsEntry(bbs.text, name); });
    }
    index_.files.push_back(std::move(record));
  }

  // A file that promises a disk, opened by `path`: a disk, an archive of
  // disks, or what is wrong with it.
  void ScanDiskFile(const std::string& path, const std::string& rel, FileRecord& record,
                    const std::function<Description()>& beside) {
    DiskParts disk = PartsAt(rel);
    OpenedDisk opened = OpenDisk(path, options_.archive_module);
    disk.kind = opened.kind;
    if (!opened.disk) {
      disk.kind = DiskKind::None;
      disk.problem = WithoutPath(opened.error, path);
      Add(record, disk);
      return;
    }
    // An archive with a description of its own is one described disk; else
    // it may hold disks. In an archive on a shelf a folder of programs is
    // the archive's, not a disk.
    std::optional<Description> own;
    if (opened.holds_disks && (own = ReadOwnDescription(*opened.disk))->lines.empty()) {
      programs_make_disks_ = false;
      ScanArchive(*opened.disk, record, disk.place, "", "", 0, 1);
      return;
    }
    disk.problem = ReadFields(*opened.disk, "", disk.fields);
    Describe(disk, *opened.disk, beside, own ? &*own : nullptr);
    Add(record, disk);
  }

  // A collection that is one folder disk.
  void ScanRootDisk() {
    FileStamp stamp;
    const std::string& path = root_;
    if (!Stamp(path, stamp)) return;
    if (Reuse("", stamp)) return;
    FileRecord record{"", stamp, {}};
    DiskParts disk;
    disk.place = Place("");
    std::string error;
    std::unique_ptr<DiskSource> source =
        OpenDiskSource(path, options_.archive_module, error, &disk.kind);
    if (source) {
      disk.problem = ReadFields(*source, "", disk.fields);
    } else {
      disk.kind = DiskKind::None;
      disk.problem = WithoutPath(error, path);
    }
    Add(record, disk);
    index_.files.push_back(std::move(record));
  }

  // The entries of an archive of disks, below `folder`. `inner` is the way
  // to the archive from the host file ("" for the host file itself, else
  // the archives inside it, joined by "/"); `level` counts the archives the
  // host file's is the first of.
  void ScanArchive(ListedDisk& archive, FileRecord& record, const std::string& prefix,
                   const std::string& inner, const std::string& folder, int depth, int level) {
    std::vector<DiskEntry> entries;
    if (archive.List(folder, entries) != IoOk) return;
    std::sort(entries.begin(), entries.end(),
              [](const DiskEntry& a, const DiskEntry& b) { return NaturalLess(a.name, b.name); });
    for (const DiskEntry& e : entries) {
      if (Stopped()) return;
      Looked();
      const std::string name = Join(folder, e.name, "\\");
      DiskParts disk;
      disk.place = Join(prefix, name, "\\");
      disk.file = record.file;
      disk.inner = Join(inner, name, "/");
      if (e.folder) {
        std::array<std::string, DiskIdFields> fields;
        const std::string problem = ReadFields(archive, name, fields);
        std::vector<DiskEntry> below;
        if (problem != NoDiskId) {
          disk.kind = DiskKind::Folder;
          disk.problem = problem;
          disk.fields = std::move(fields);
          Add(record, disk);
        } else if (archive.List(name, below) == IoOk &&
                   DescribedFolder(below, programs_make_disks_)) {
          disk.kind = DiskKind::Folder;
          disk.problem = problem;
          RootedDisk below_disk(std::make_unique<BorrowedDisk>(archive), name);
          Describe(disk, below_disk,
                   [&] { return BesideInArchive(archive, record.file + "/" + inner, name); });
          Add(record, disk);
        } else if (depth + 1 < MaxCollectionDepth) {
          ScanArchive(archive, record, prefix, inner, name, depth + 1, level);
        }
        continue;
      }
      bool holds_disks = false;
      std::unique_ptr<ListedDisk> source = OpenEntryDisk(
          archive, name, e.size, options_.archive_module, disk.problem, disk.kind, &holds_disks);
      std::optional<Description> own;
      if (source && holds_disks && !(own = ReadOwnDescription(*source))->lines.empty()) {
        holds_disks = false;  // described by its own FILE_ID.DIZ: one disk
      }
      if (source && holds_disks) {
        if (level + 1 < MaxArchiveLevels) {
          ScanArchive(*source, record, disk.place, disk.inner, "", 0, level + 1);
          continue;
        }
        source.reset();
        disk.kind = DiskKind::None;
        disk.problem = TooDeep;
      }
      if (source) {
        disk.problem = ReadFields(*source, "", disk.fields);
        Describe(
            disk, *source,
            [&] { return BesideInArchive(archive, record.file + "/" + inner, name); },
            own ? &*own : nullptr);
      } else if (disk.problem.empty()) {
        continue;  // no disk
      }
      Add(record, disk);
    }
  }

  std::string root_;
  std::string root_real_;  // root_ with its links resolved, once a link asks
  const ScanOptions& options_;
  CollectionIndex& index_;
  std::map<std::string, FileRecord*> earlier_;
  std::string bbs_key_ = std::string(1, '\0');  // no archive's FILES.BBS read yet
  std::string bbs_text_;
  bool programs_make_disks_ = false;  // in the archive scanned now
};

}  // namespace

bool ScanCollection(const std::string& root, const ScanOptions& options, CollectionIndex& index,
                    std::string& error) {
  index.files.clear();
  error.clear();
  Scanner scanner(root, options, index);
  return scanner.ScanRoot(error);
}

DiskCount CountDisksInside(const std::string& root, const ArchiveModuleGetter& archive_module,
                           std::size_t enough, std::chrono::milliseconds budget) {
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> count{0};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread scan([&] {
    ScanOptions options;
    options.archive_module = archive_module;
    options.stop = &stop;
    options.found = [&](const CollectionDisk& d) {
      if (d.file().empty() && d.inner().empty()) return;
      if (++count >= enough) stop = true;
    };
    CollectionIndex index;
    std::string error;
    ScanCollection(root, options, index, error);
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, budget, [&] { return done; })) stop = true;
  }
  scan.join();
  return {count.load(), !stop.load()};
}

bool HoldsDisksInside(const CollectionIndex& index) {
  for (const FileRecord& r : index.files) {
    for (const CollectionDisk& d : r.disks) {
      if (!d.file().empty() || !d.inner().empty()) return true;
    }
  }
  return false;
}

std::string CollectionTitle(const std::string& path) {
  const std::string last = LastPart(path);
  if (last != "." && last != ".." && !last.empty() && last != "/") return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  const std::string title = LastPart(real);
  std::free(real);
  return title;
}

bool IsOneDisk(const std::string& path, const ArchiveModuleGetter& archive_module) {
  return ClassifyPath(path, archive_module).kind == PathKind::Disk;
}

}  // namespace qvd
