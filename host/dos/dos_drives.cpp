// Making a disk's kept drives: the copy of the disk as drive A:, drive C: beside it.
#include "host/dos/dos_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>

#include "common/io_errors.h"
#include "host/disk/beneath.h"
#include "host/disk/byte_source.h"
#include "host/disk/dos_name.h"
#include "host/disk/fat_image.h"
#include "host/disk/held_folder.h"
#include "host/dos/dos_copy_lock.h"
#include "host/dos/dos_kept.h"

namespace qvd {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CopyBlock = 64 * 1024;
constexpr std::uintmax_t FloppyKiB[] = {160, 180, 320, 360, 720, 1200, 1440, 2880};

// Copies into a fresh folder that nothing else writes to, counting what it
// takes against the limits. Every name it creates is one part, made new.
struct Copier {
  std::uintmax_t bytes = 0;
  std::size_t entries = 0;
  std::vector<std::string> unread;
  std::vector<std::string> too_long;  // names no folder here takes
  std::function<bool()> stopped;
  std::string error;

  // One more entry, or `size` more bytes; false past the limits.
  bool Entry() { return Count(1, 0); }
  bool Bytes(std::uintmax_t size) { return Count(0, size); }
  bool Count(std::size_t more_entries, std::uintmax_t more_bytes) {
    if (stopped && stopped()) {
      error = "stopped";
      return false;
    }
    entries += more_entries;
    bytes += more_bytes;
    if (entries > MaxCopyEntries || bytes > MaxCopyBytes) {
      error = "the disk holds more than " + std::to_string(MaxCopyBytes >> 20) + " MiB or " +
              std::to_string(MaxCopyEntries) + " files, too much to copy as drive A:";
      return false;
    }
    return true;
  }
  bool Failed(const fs::path& path, int errno_value) {
    error = path.string() + ": " + std::strerror(errno_value);
    return false;
  }
  // A new file at `to`; -1 when it cannot be made (error set), or when the
  // name is taken (a second spelling of a name, skipped: `skip` set).
  int Create(const fs::path& to, bool& skip) {
    skip = false;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
      skip = true;
    } else if (fd < 0 && errno == ENAMETOOLONG) {
      too_long.push_back(to.filename().string());
      skip = true;
    } else if (fd < 0) {
      Failed(to, errno);
    }
    return fd;
  }
  bool WriteAll(int fd, const uint8_t* data, std::size_t count, const fs::path& to) {
    while (count > 0) {
      const ssize_t n = ::write(fd, data, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed(to, errno);
      data += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Finish(int fd, const fs::path& to) {
    if (::close(fd) != 0) return Failed(to, errno);
    return true;
  }
};

// One part of a path made of a listed name, or false for a name that would
// not stay one part of the kept folder.
bool PlainPart(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// Copies the regular file open as `in` (and closes it) to `to`; `from` names
// it in the unread list when it is no regular file.
bool CopyOpenedFile(Copier& copier, int in, const std::string& from, const fs::path& to) {
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (in >= 0) ::close(in);
    copier.unread.push_back(from);
    return true;
  }
  bool skip = false;
  const int out = copier.Entry() ? copier.Create(to, skip) : -1;
  bool ok = out >= 0 || skip;
  std::vector<uint8_t> block(CopyBlock);
  while (out >= 0 && ok) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = copier.Failed(from, errno);
    if (n <= 0) break;
    ok = copier.Bytes(static_cast<std::size_t>(n)) &&
         copier.WriteAll(out, block.data(), static_cast<std::size_t>(n), to);
  }
  ::close(in);
  if (out >= 0) ok = copier.Finish(out, to) && ok;
  return ok;
}

// The copy of a folder disk, held by descriptor: each folder is opened
// beneath the one before it, never again by its path, so a folder swapped for
// a link while the copy runs is refused, not followed out of the disk.
struct HeldCopy {
  Copier& copier;
  const HeldFolder& root;  // the disk
  fs::path disk;           // its path, for the messages

  // The folder `from`, `relative` beneath the disk ("" or ending in "/"),
  // into `to`: its folders and regular files, and a link only when it leads
  // to a file inside the disk.
  bool Folder(const HeldFolder& from, const std::string& relative, const fs::path& to, int depth) {
    std::vector<HeldEntry> entries;
    int error = 0;
    if (!from.List(entries, error)) return copier.Failed(disk / relative, error);
    for (const HeldEntry& entry : entries) {
      const fs::path target = to / entry.name;
      const std::string inside = relative + entry.name;
      if (entry.type == HeldEntry::Type::Folder) {
        if (depth >= MaxCopyDepth) continue;
        if (!copier.Entry()) return false;
        const HeldFolder folder = from.OpenFolder(entry.name, error);
        if (!folder.Open()) return Changed(inside, error);
        std::error_code ec;
        if (!fs::create_directory(target, ec) && ec.value() == ENAMETOOLONG) {
          copier.too_long.push_back(inside);
          continue;
        }
        if (ec) return copier.Failed(target, ec.value());
        if (!Folder(folder, inside + "/", target, depth + 1)) return false;
      } else if (entry.type == HeldEntry::Type::File) {
        if (!CopyOpenedFile(copier, from.OpenFile(entry.name, error), inside, target)) return false;
      } else if (entry.type == HeldEntry::Type::Link && !Link(inside, target)) {
        return false;
      }
    }
    return true;
  }

  // A link, followed from the disk's root and only while it stays beneath
  // it; left out when it leads out, or to no regular file.
  bool Link(const std::string& inside, const fs::path& target) {
    const int in = OpenBeneath(root.fd(), inside, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return true;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(in);
      return true;
    }
    return CopyOpenedFile(copier, in, inside, target);
  }

  // A folder that was one when listed and is none now (a link, above all).
  bool Changed(const std::string& inside, int error) {
    copier.error =
        (disk / inside).string() + ": changed while it was copied (" + std::strerror(error) + ")";
    return false;
  }
};

bool CopyListedFile(Copier& copier, ListedDisk& disk, const std::string& dos_name,
                    const fs::path& to) {
  int handle = 0;
  if (disk.Open(dos_name, handle) != IoOk) {
    copier.unread.push_back(dos_name);
    return true;
  }
  bool skip = false;
  const int out = copier.Entry() ? copier.Create(to, skip) : -1;
  bool ok = out >= 0 || skip;
  std::vector<uint8_t> block(CopyBlock);
  while (out >= 0 && ok) {
    std::size_t got = 0;
    if (disk.Read(handle, block.data(), block.size(), got) != IoOk) {
      copier.error = "cannot read " + dos_name + " on the disk";
      ok = false;
      break;
    }
    if (got == 0) break;
    ok = copier.Bytes(got) && copier.WriteAll(out, block.data(), got, to);
  }
  disk.Close(handle);
  if (out >= 0) ok = copier.Finish(out, to) && ok;
  return ok;
}

// An archive or an image, through its listing: the names DOS sees.
bool CopyListedFolder(Copier& copier, ListedDisk& disk, const std::string& dos_folder,
                      const fs::path& to, int depth) {
  std::vector<DiskEntry> entries;
  if (disk.List(dos_folder, entries) != IoOk) {
    copier.error = "cannot list " + (dos_folder.empty() ? std::string("the disk") : dos_folder);
    return false;
  }
  std::vector<std::string> taken;
  for (const DiskEntry& entry : entries) {
    if (!PlainPart(entry.name)) continue;
    // Two spellings of one DOS name: DOS sees the first.
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const std::string& t) { return SameDosName(t, entry.name); })) {
      continue;
    }
    taken.push_back(entry.name);
    const std::string dos_name = DosNameIn(dos_folder, entry.name);
    const fs::path target = to / entry.name;
    if (entry.folder) {
      if (depth >= MaxCopyDepth) continue;
      if (!copier.Entry()) return false;
      std::error_code ec;
      if (!fs::create_directory(target, ec) && ec.value() == ENAMETOOLONG) {
        copier.too_long.push_back(entry.name);
        continue;
      }
      if (ec) return copier.Failed(target, ec.value());
      if (!CopyListedFolder(copier, disk, dos_name, target, depth + 1)) return false;
    } else if (!CopyListedFile(copier, disk, dos_name, target)) {
      return false;
    }
  }
  return true;
}

// Whether the image file at `path` is one DOSBox mounts as a floppy, with the
// disk's files at its root (not in its only folder).
bool MountableFloppy(const std::string& path) {
  std::string why;
  std::unique_ptr<ByteSource> bytes = OpenFileBytes(path, why);
  if (!bytes || !FloppySize(bytes->Size())) return false;
  std::unique_ptr<FatImage> image = FatImage::Load(std::move(bytes), why);
  std::vector<DiskEntry> root;
  if (!image || image->List("", root) != IoOk) return false;
  return std::any_of(root.begin(), root.end(), [](const DiskEntry& e) {
    return !e.folder && SameDosName(e.name, "DISKID.QVD");
  });
}

void Name(KeptDrives& drives, const fs::path& folder, DriveAKind kind) {
  drives.folder = folder;
  drives.kind = kind;
  drives.drive_a = folder / (kind == DriveAKind::FloppyImage ? DriveAImage : DriveAFolder);
  drives.drive_c = folder / DriveCFolder;
  drives.config = folder / ConfigFile;
  drives.log = folder / LogFile;
}

// The lines about what the copy left out.
void SayLeftOut(const Copier& copier, std::vector<std::string>& said) {
  auto say = [&](const std::vector<std::string>& names, const std::string& why) {
    if (names.empty()) return;
    said.push_back("not on drive A: (" + why + "): " + names.front() +
                   (names.size() > 1 ? " and " + std::to_string(names.size() - 1) + " more" : ""));
  };
  say(copier.unread, "cannot be read on the disk");
  say(copier.too_long, "name too long for a folder here");
}

// Makes the copy in `fresh`; false with the error.
bool MakeDrives(const DosDisk& disk, const fs::path& fresh, Copier& copier, DriveAKind& kind) {
  std::error_code ec;
  if (!fs::create_directory(fresh / "C", ec)) return copier.Failed(fresh / "C", ec.value());
  const std::string& image = disk.image.empty() ? disk.path : disk.image;
  if (disk.kind == DiskKind::Image && MountableFloppy(image)) {
    kind = DriveAKind::FloppyImage;
    const int in = ::open(image.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return CopyOpenedFile(copier, in, fs::path(disk.path).filename().string(), fresh / "A.IMG");
  }
  kind = DriveAKind::Folder;
  if (!fs::create_directory(fresh / "A", ec)) return copier.Failed(fresh / "A", ec.value());
  if (disk.listed != nullptr) return CopyListedFolder(copier, *disk.listed, "", fresh / "A", 0);
  int error = 0;
  HeldFolder opened;
  if (disk.folder == nullptr) opened = HeldFolder::OpenRoot(disk.path, error);
  const HeldFolder& root = disk.folder != nullptr ? *disk.folder : opened;
  if (!root.Open()) return copier.Failed(disk.path, error);
  HeldCopy copy{copier, root, disk.path};
  return copy.Folder(root, "", fresh / "A", 0);
}

}  // namespace

bool FloppySize(std::uintmax_t bytes) {
  return std::any_of(std::begin(FloppyKiB), std::end(FloppyKiB),
                     [&](std::uintmax_t k) { return bytes == k * 1024; });
}

bool PrepareKeptDrives(const DosDisk& disk, const fs::path& data_folder, KeptDrives& drives,
                       std::string& error, const std::function<bool()>& stopped) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(disk.path, ec), ec);
  const fs::path folder = data_folder / DiskKey(canonical.string());
  drives = KeptDrives{};
  fs::create_directories(data_folder, ec);
  const CopyLock lock(data_folder);
  std::string pattern = (data_folder / (folder.filename().string() + ".new-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = data_folder.string() + ": " + std::strerror(errno);
    return false;
  }
  const fs::path fresh = pattern;
  Copier copier;
  copier.stopped = stopped;
  DriveAKind kind = DriveAKind::Folder;
  bool ok = MakeDrives(disk, fresh, copier, kind);
  if (ok && kind == DriveAKind::FloppyImage && !copier.unread.empty()) {
    ok = false;
    copier.error = disk.path + ": the image cannot be read";
  }
  Refreshed refreshed;
  fs::path moved_aside;
  if (ok) {
    const std::string record = RecordText(RecordOfDrive(fresh, kind, DiskTimes(disk, kind)));
    std::ofstream(fresh / RecordFile, std::ios::binary) << record;
    ok = PlaceFreshCopy(fresh, folder, kind, refreshed, moved_aside, copier.error);
  }
  fs::remove_all(fresh, ec);
  if (!ok) {
    error = "drive A: cannot be made: " + copier.error;
    return false;
  }
  Name(
      drives, folder,
      fs::is_regular_file(folder / DriveAImage, ec) ? DriveAKind::FloppyImage : DriveAKind::Folder);
  if (!moved_aside.empty()) {
    drives.said.push_back("another disk is at " + disk.path + " now: its copy is made anew, the " +
                          "old one is kept in " + moved_aside.string());
  }
  if (const std::string line = RefreshedLine(refreshed, folder); !line.empty()) {
    drives.said.push_back(line);
  }
  SayLeftOut(copier, drives.said);
  return true;
}

}  // namespace qvd
