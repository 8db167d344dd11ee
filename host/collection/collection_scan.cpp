// Finding the disks of a collection. A folder is walked in name order down to
// MaxCollectionDepth; a folder holding DISKID.QVD is a disk and is not looked
// into further. Each file is opened as OpenDisk opens a DISK; an archive
// without DISKID.QVD is a container whose entries (at any folder depth up to
// the same limit) are disks in turn, read one at a time into anonymous memory
// (a memfd, named through /proc/self/fd) so that the archive reader opens
// them as it opens any file. Only that one level of archive is looked into.
#include "host/collection/collection_scan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "common/io_errors.h"
#include "common/types.h"
#include "host/collection/description.h"
#include "host/collection/disk_in_archive.h"
#include "host/collection/listed_folder.h"
#include "host/disk/borrowed_disk.h"
#include "host/disk/dos_name.h"
#include "host/disk/folder_source.h"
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
  if (failed != IoOk) return "DISKID.QVD cannot be read (error " + std::to_string(failed) + ")";
  SplitFields(text, fields);
  return "";
}

// Names without regard to case, then as spelled.
bool ByName(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  const bool before = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) < lower(y); });
  const bool after = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(), [&](char x, char y) { return lower(x) < lower(y); });
  return before != after ? before : a < b;
}

bool Stamp(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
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

class Scanner {
 public:
  Scanner(std::string root, const ScanOptions& options, CollectionIndex& index)
      : root_(std::move(root)), options_(options), index_(index) {
    if (options.earlier != nullptr) {
      for (FileRecord& r : options.earlier->files) earlier_.emplace(r.file, &r);
    }
  }

  bool Stopped() const { return options_.stop != nullptr && options_.stop->load(); }

  // The collection's root: a folder, an archive of disks, or one disk.
  bool ScanRoot(std::string& error) {
    struct stat st {};
    if (::stat(root_.c_str(), &st) != 0) {
      error = root_ + ": " + std::strerror(errno);
      return false;
    }
    if (IsOneDisk(root_, options_.archive_module)) {
      ScanOne("", S_ISDIR(st.st_mode));
      return true;
    }
    if (S_ISDIR(st.st_mode)) {
      DIR* dir = ::opendir(root_.c_str());
      if (dir == nullptr) {
        error = root_ + ": " + std::strerror(errno);
        return false;
      }
      ::closedir(dir);
      if (OneDescribedFolder()) {
        ScanDescribedFolder("");
        return true;
      }
      ScanFolder("", 0);
      // A folder that holds no disk may be one described disk itself.
      if (FoundNone() && !Stopped() && DescribedFolder(HostEntries(""))) ScanDescribedFolder("");
      return true;
    }
    ScanOne("", false);
    return true;
  }

 private:
  // Whether the link `path` ends inside the collection's folder.
  bool LeadsInside(const std::string& path) {
    if (root_real_.empty()) {
      char* real = ::realpath(root_.c_str(), nullptr);
      if (real == nullptr) return false;
      root_real_ = real;
      std::free(real);
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string target = real;
    std::free(real);
    return target.size() > root_real_.size() && target.starts_with(root_real_) &&
           (root_real_.back() == '/' || target[root_real_.size()] == '/');
  }

  std::string Host(const std::string& file) const {
    return file.empty() ? root_ : root_ + "/" + file;
  }

  // The place of a host file in the collection; the collection itself is
  // named by its last part.
  std::string Place(const std::string& file) const {
    if (!file.empty()) {
      std::string place = file;
      std::replace(place.begin(), place.end(), '/', '\\');
      return place;
    }
    std::string name = root_;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
  }

  // The text of the FILES.BBS in a folder, read once for all its files:
  // `key` names the folder, `read` reads it.
  const std::string& FilesBbs(const std::string& key, const std::function<std::string()>& read) {
    if (bbs_key_ != key) {
      bbs_key_ = key;
      bbs_text_ = read();
    }
    return bbs_text_;
  }

  // What the FILES.BBS beside a host file of the collection says of it.
  // The collection itself, a disk named alone, is described by the
  // FILES.BBS beside it too.
  Description BesideHost(const std::string& rel) {
    std::string host_folder, name;
    if (rel.empty()) {
      const std::filesystem::path alone = std::filesystem::path(root_).lexically_normal();
      host_folder = alone.has_parent_path() ? alone.parent_path().string() : ".";
      name = alone.filename().string();
      if (name.empty()) return {};
    } else {
      const auto [folder, last] = SplitLast(rel, '/');
      host_folder = Host(folder);
      name = last;
    }
    const std::string& text = FilesBbs("/" + host_folder, [&] {
      FolderSource files(host_folder);
      std::string bytes;
      ReadDiskFile(files, BbsName, MaxFilesBbsBytes, bytes);
      return bytes;
    });
    return FilesBbsEntry(text, name);
  }

  // The same for a file or folder `inner` of an archive of the collection.
  Description BesideInArchive(ListedDisk& archive, const std::string& file,
                              const std::string& inner) {
    const std::pair<std::string, std::string> parts = SplitLast(inner, '\\');
    const std::string& folder = parts.first;
    const std::string& text = FilesBbs(file + "\\" + folder, [&] {
      std::string bytes;
      ReadDiskFile(archive, Join(folder, BbsName, "\\"), MaxFilesBbsBytes, bytes);
      return bytes;
    });
    return FilesBbsEntry(text, parts.second);
  }

  // The time of the FILES.BBS beside a host file of the collection (0 for
  // none), added to the file's own: a FILES.BBS edited has its files read
  // again, though they themselves are unchanged.
  int64_t BesideTime(const std::string& rel) {
    if (rel.empty()) return 0;
    const std::string folder = SplitLast(rel, '/').first;
    if (bbs_time_folder_ != folder || !bbs_time_known_) {
      bbs_time_folder_ = folder;
      bbs_time_known_ = true;
      bbs_time_ = 0;
      std::filesystem::path found;
      FileStamp bbs;
      if (DosResolve(Host(folder), BbsName, found) == IoOk && Stamp(found.string(), bbs))
        bbs_time_ = bbs.mtime_ns;
    }
    return bbs_time_;
  }

  bool FoundNone() const {
    return std::all_of(index_.files.begin(), index_.files.end(),
                       [](const FileRecord& r) { return r.disks.empty(); });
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

  void ScanFolder(const std::string& rel, int depth) {
    DIR* dir = ::opendir(Host(rel).c_str());
    if (dir == nullptr) return;
    std::vector<std::string> files, folders;
    std::string disk_id;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      const std::string path = Host(rel) + "/" + name;
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        // A link to a file is followed where it stays inside the collection,
        // as a disk's own links are; one to a folder is not, so that no loop
        // of links is walked.
        if (!LeadsInside(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      }
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(name);
      } else if (S_ISREG(st.st_mode)) {
        files.push_back(name);
        if (SameDosName(name, "DISKID.QVD")) disk_id = name;
      }
    }
    ::closedir(dir);
    if (!rel.empty() && !disk_id.empty()) {
      ScanFolderDisk(rel, disk_id);
      return;
    }
    if (!rel.empty() && DescribedFolder(AsEntries(files))) {
      ScanDescribedFolder(rel);
      return;
    }
    std::vector<std::pair<std::string, bool>> entries;
    for (const std::string& f : files) entries.emplace_back(f, false);
    for (const std::string& f : folders) entries.emplace_back(f, true);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return ByName(a.first, b.first); });
    for (const auto& [name, folder] : entries) {
      if (Stopped()) return;
      const std::string child = Join(rel, name, "/");
      if (!folder) {
        ScanOne(child, false);
      } else if (depth < MaxCollectionDepth) {
        ScanFolder(child, depth + 1);
      }
    }
  }

  // A folder disk: known by its DISKID.QVD's size and time.
  void ScanFolderDisk(const std::string& rel, const std::string& disk_id) {
    FileStamp stamp;
    Stamp(Host(rel) + "/" + disk_id, stamp);
    if (Reuse(rel, stamp)) return;
    FileRecord record{rel, stamp, {}};
    DiskParts disk;
    disk.place = Place(rel);
    disk.file = rel;
    disk.kind = DiskKind::Folder;
    FolderSource source(Host(rel));
    disk.problem = ReadFields(source, "", disk.fields);
    Add(record, disk);
    index_.files.push_back(std::move(record));
  }

  static std::vector<DiskEntry> AsEntries(const std::vector<std::string>& files) {
    std::vector<DiskEntry> entries;
    for (const std::string& f : files) entries.push_back({f, false, 0, 0});
    return entries;
  }

  std::vector<DiskEntry> HostEntries(const std::string& rel) {
    std::vector<DiskEntry> entries;
    ListedFolder(Host(rel)).List("", entries);
    return entries;
  }

  // The collection's folder is one described disk, not looked into: it has
  // a description of its own, or DOS programs, nothing that promises a disk
  // and no folder of a menu disk beside them (an unpacked game whose folders
  // hold more of its programs).
  bool OneDescribedFolder() {
    const std::vector<DiskEntry> entries = HostEntries("");
    if (DescribedFolder(entries, false)) return true;
    if (!DescribedFolder(entries)) return false;
    return std::none_of(entries.begin(), entries.end(), [&](const DiskEntry& e) {
      std::filesystem::path found;
      return e.folder && DosResolve(Host(e.name), "DISKID.QVD", found) == IoOk;
    });
  }

  // A folder without DISKID.QVD that is described: known by its own size
  // and time and those of its description (an edited FILE_ID.DIZ changes
  // no folder's time).
  void ScanDescribedFolder(const std::string& rel) {
    FileStamp stamp;
    Stamp(Host(rel), stamp);
    for (const char* name : {DizName, SdiName}) {
      FileStamp own;
      std::filesystem::path found;
      if (DosResolve(Host(rel), name, found) == IoOk && Stamp(found.string(), own)) {
        stamp.size += own.size;
        stamp.mtime_ns = std::max(stamp.mtime_ns, own.mtime_ns);
      }
    }
    stamp.mtime_ns += BesideTime(rel);
    if (Reuse(rel, stamp)) return;
    FileRecord record{rel, stamp, {}};
    DiskParts disk;
    disk.place = Place(rel);
    disk.file = rel;
    disk.kind = DiskKind::Folder;
    disk.problem = NoDiskId;
    ListedFolder folder(Host(rel));
    if (Describe(disk, folder, [&] { return BesideHost(rel); })) Add(record, disk);
    index_.files.push_back(std::move(record));
  }

  // A file of the collection (or the collection itself): a disk, an archive
  // of disks, or no disk. `folder` for a collection that is one folder disk.
  void ScanOne(const std::string& rel, bool folder) {
    FileStamp stamp;
    const std::string path = Host(rel);
    if (!Stamp(path, stamp)) return;
    stamp.mtime_ns += BesideTime(rel);
    if (Reuse(rel, stamp)) return;
    FileRecord record{rel, stamp, {}};
    DiskParts disk;
    disk.place = Place(rel);
    disk.file = rel;
    std::string error;
    std::unique_ptr<DiskSource> source;
    if (folder) {
      source = OpenDiskSource(path, options_.archive_module, error, &disk.kind);
    } else {
      OpenedDisk opened = OpenDisk(path, options_.archive_module);
      std::unique_ptr<ListedDisk> listed = std::move(opened.disk);
      disk.kind = opened.kind;
      error = std::move(opened.error);
      if (listed && disk.kind == DiskKind::ImageInArchive) {
        if (std::unique_ptr<ListedDisk> whole = ArchiveOfDisks(path, options_.archive_module)) {
          ScanArchive(*whole, record, rel.empty() ? "" : disk.place, "", 1);
          index_.files.push_back(std::move(record));
          return;
        }
      }
      if (listed) {
        disk.problem = ReadFields(*listed, "", disk.fields);
        // An archive with a description of its own is one described disk;
        // else it may hold disks. In the archive that is the collection, a
        // folder of programs is a disk; in an archive on a shelf it is the
        // archive's.
        std::optional<Description> own;
        if (disk.problem == NoDiskId && disk.kind == DiskKind::Archive &&
            (own = ReadOwnDescription(*listed))->lines.empty()) {
          programs_make_disks_ = rel.empty();
          ScanArchive(*listed, record, rel.empty() ? "" : disk.place, "", 1);
          if (!record.disks.empty() || Stopped()) {
            index_.files.push_back(std::move(record));
            return;
          }
        }
        Describe(
            disk, *listed, [&] { return BesideHost(rel); }, own ? &*own : nullptr);
        Add(record, disk);
        index_.files.push_back(std::move(record));
        return;
      }
    }
    if (source) {
      disk.problem = ReadFields(*source, "", disk.fields);
      Add(record, disk);
    } else {
      const std::string why = WithoutPath(error, path);
      if (why != NotADisk || DiskLikeName(path) || rel.empty()) {
        disk.kind = DiskKind::None;
        disk.problem = why;
        Add(record, disk);
      }
    }
    index_.files.push_back(std::move(record));
  }

  // The entries of an archive of disks, below `folder`.
  void ScanArchive(ListedDisk& archive, FileRecord& record, const std::string& prefix,
                   const std::string& folder, int depth) {
    std::vector<DiskEntry> entries;
    if (archive.List(folder, entries) != IoOk) return;
    std::sort(entries.begin(), entries.end(),
              [](const DiskEntry& a, const DiskEntry& b) { return ByName(a.name, b.name); });
    for (const DiskEntry& e : entries) {
      if (Stopped()) return;
      const std::string inner = Join(folder, e.name, "\\");
      DiskParts disk;
      disk.place = Join(prefix, inner, "\\");
      disk.file = record.file;
      disk.inner = inner;
      if (e.folder) {
        std::array<std::string, DiskIdFields> fields;
        const std::string problem = ReadFields(archive, inner, fields);
        std::vector<DiskEntry> below;
        if (problem != NoDiskId) {
          disk.kind = DiskKind::Folder;
          disk.problem = problem;
          disk.fields = std::move(fields);
          Add(record, disk);
        } else if (archive.List(inner, below) == IoOk &&
                   DescribedFolder(below, programs_make_disks_)) {
          disk.kind = DiskKind::Folder;
          disk.problem = problem;
          RootedDisk below_disk(std::make_unique<BorrowedDisk>(archive), inner);
          Describe(disk, below_disk, [&] { return BesideInArchive(archive, record.file, inner); });
          Add(record, disk);
        } else if (depth < MaxCollectionDepth) {
          ScanArchive(archive, record, prefix, inner, depth + 1);
        }
        continue;
      }
      std::unique_ptr<ListedDisk> source =
          OpenEntryDisk(archive, inner, e.size, options_.archive_module, disk.problem, disk.kind);
      if (source) {
        disk.problem = ReadFields(*source, "", disk.fields);
        Describe(disk, *source, [&] { return BesideInArchive(archive, record.file, inner); });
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
  std::string bbs_key_ = std::string(1, '\0');  // no folder's FILES.BBS read yet
  std::string bbs_text_;
  bool programs_make_disks_ = false;  // in the archive scanned now
  std::string bbs_time_folder_;       // BesideTime's last folder, and its answer
  bool bbs_time_known_ = false;
  int64_t bbs_time_ = 0;
};

}  // namespace

bool ScanCollection(const std::string& root, const ScanOptions& options, CollectionIndex& index,
                    std::string& error) {
  index.files.clear();
  error.clear();
  Scanner scanner(root, options, index);
  return scanner.ScanRoot(error);
}

std::unique_ptr<DiskSource> OpenOneDisk(const std::string& path,
                                        const ArchiveModuleGetter& archive_module) {
  std::string error;
  DiskKind kind = DiskKind::None;
  std::unique_ptr<DiskSource> disk = OpenDiskSource(path, archive_module, error, &kind);
  if (!disk) return nullptr;
  if (kind == DiskKind::ImageInArchive && ArchiveOfDisks(path, archive_module)) return nullptr;
  int handle = 0;
  if (disk->Open("DISKID.QVD", handle) != IoOk) return nullptr;
  disk->Close(handle);
  return disk;
}

bool IsOneDisk(const std::string& path, const ArchiveModuleGetter& archive_module) {
  return OpenOneDisk(path, archive_module) != nullptr;
}

std::string HostFile(const std::string& root, const CollectionDisk& disk) {
  return disk.file().empty() ? root : root + "/" + std::string(disk.file());
}

std::unique_ptr<DiskSource> OpenCollectionDisk(const std::string& root, const CollectionDisk& disk,
                                               const ArchiveModuleGetter& archive_module,
                                               std::string& error) {
  if (!disk.inner().empty()) return OpenDiskInArchive(root, disk, archive_module, error);
  const std::string host = HostFile(root, disk);
  std::unique_ptr<DiskSource> source = OpenDiskSource(host, archive_module, error);
  if (!source) error = WithoutPath(error, host);
  return source;
}

std::unique_ptr<ListedDisk> OpenDiskInArchive(const std::string& root, const CollectionDisk& disk,
                                              const ArchiveModuleGetter& archive_module,
                                              std::string& error) {
  const std::string host = HostFile(root, disk);
  OpenedDisk opened = OpenDisk(host, archive_module);
  DiskKind kind = opened.kind;
  std::unique_ptr<ListedDisk> archive = std::move(opened.disk);
  error = std::move(opened.error);
  if (archive && kind == DiskKind::ImageInArchive) archive = ArchiveOfDisks(host, archive_module);
  if (!archive) {
    if (error.empty()) error = "no longer an archive of disks";
    error = WithoutPath(error, host);
    return nullptr;
  }
  const std::string inner_path(disk.inner());
  if (disk.kind() == DiskKind::Folder)
    return std::make_unique<RootedDisk>(std::move(archive), inner_path);
  std::unique_ptr<ListedDisk> inner = OpenEntryDisk(
      *archive, inner_path, EntrySize(*archive, inner_path), archive_module, error, kind);
  if (!inner && error.empty()) error = "not a disk";
  return inner;
}

std::unique_ptr<ListedDisk> OpenListedCollectionDisk(const std::string& root,
                                                     const CollectionDisk& disk,
                                                     const ArchiveModuleGetter& archive_module,
                                                     std::string& error) {
  if (!disk.inner().empty()) return OpenDiskInArchive(root, disk, archive_module, error);
  const std::string host = HostFile(root, disk);
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return std::make_unique<ListedFolder>(host);
  OpenedDisk opened = OpenDisk(host, archive_module);
  if (!opened.disk) error = WithoutPath(opened.error.empty() ? "not a disk" : opened.error, host);
  return std::move(opened.disk);
}

}  // namespace qvd
