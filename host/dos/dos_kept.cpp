// The record of what a kept copy was copied from, and the refresh of a kept
// copy from a fresh one.
#include "host/dos/dos_kept.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "common/io_errors.h"
#include "host/disk/byte_source.h"
#include "host/disk/dos_name.h"
#include "host/disk/fat_image.h"
#include "host/disk/listed_disk.h"

namespace qvd {

namespace fs = std::filesystem;

namespace {

// Decides, file by file, whether a kept drive A: follows its disk or stays as the program left it.
// RecordOfDrive notes each file's size, disk time, hash and name; RecordText and ParseRecord turn
// that record into lines and back. PlaceFreshCopy reads the records of the kept and the fresh
// copy, and by kind and headings either moves the fresh folder in whole or lets Refresh merge it.
// Refresh weighs three hashes: the old record's, the new record's and the kept file's own. Files
// are taken by rename, so they leave the fresh copy, and both folders must be on one file system.
constexpr std::size_t HeadingLines = 3;
constexpr std::size_t MaxHeadingBytes = 4096;
constexpr std::size_t NamesShown = 3;

// A name or heading on one line of the record: bytes below '!', '%' and DEL
// written as %XX.
std::string Escaped(std::string_view text) {
  // The space is escaped because ParseRecord splits a line at white space, and '%' because it
  // starts a code: "A B/%x" becomes "A%20B/%25x".
  std::string out;
  // Unsigned, so bytes from 0x80 up compare above ' ' and pass unchanged; as negative chars they
  // would count as control bytes.
  for (unsigned char c : text) {
    if (c <= ' ' || c == '%' || c == 0x7F) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A code needs two characters after its '%': for "%4", 0 + 2 >= 2 refuses the text before
    // text[i + 2] is read.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// The first lines of DISKID.QVD's bytes, without their line ends.
std::vector<std::string> HeadingsOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes.substr(0, MaxHeadingBytes));
  for (std::string line; lines.size() < HeadingLines && std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadSmall(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(MaxHeadingBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// DISKID.QVD at the root of the image `image`.
std::string ImageDiskId(const fs::path& image) {
  std::string why;
  std::unique_ptr<ByteSource> file = OpenFileBytes(image.string(), why);
  std::unique_ptr<FatImage> fat = file ? FatImage::Load(std::move(file), why) : nullptr;
  int handle = 0;
  // A failure on the way, from an image that does not open to a missing DISKID.QVD, gives an empty
  // text and so a record without headings.
  if (!fat || fat->Open("DISKID.QVD", handle) != IoOk) return "";
  std::string bytes(MaxHeadingBytes, '\0');
  std::size_t got = 0;
  if (fat->Read(handle, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), got) != IoOk) {
    got = 0;
  }
  fat->Close(handle);
  bytes.resize(got);
  return bytes;
}

// DISKID.QVD at the root of the folder `drive`, in any spelling.
std::string FolderDiskId(const fs::path& drive) {
  std::error_code ec;
  for (fs::directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameDosName(it->path().filename().string(), "DISKID.QVD") && it->is_regular_file(ec)) {
      return ReadSmall(it->path());
    }
  }
  return "";
}

RecordedFile Recorded(const fs::path& path, std::string name, const DiskTimeOf& time_of) {
  RecordedFile file;
  std::error_code ec;
  file.size = fs::file_size(path, ec);
  HashFile(path, file.hash);
  // Asked before the name is moved from on the next line. An empty time_of leaves the time at 0,
  // unknown.
  if (time_of) file.time = time_of(name);
  file.name = std::move(name);
  return file;
}

std::int64_t ModifiedAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

fs::path DriveRoot(const fs::path& folder, DriveAKind kind) {
  return kind == DriveAKind::Folder ? folder / DriveAFolder : folder;
}

// A binary search, so record.files must be in name order by the same '<'; RecordOfDrive and
// ParseRecord both hand it over so. The pointer is into the record and is good only while its
// files stay unchanged.
const RecordedFile* Find(const CopyRecord& record, const std::string& name) {
  auto it =
      std::lower_bound(record.files.begin(), record.files.end(), name,
                       [](const RecordedFile& f, const std::string& n) { return f.name < n; });
  return it != record.files.end() && it->name == name ? &*it : nullptr;
}

bool ReadRecordFile(const fs::path& path, CopyRecord& record) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseRecord(text.str(), record);
}

// A name beside `folder` that nothing has: FOLDER.old, FOLDER.old-2, ...
fs::path AsideName(const fs::path& folder) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    fs::path aside = folder.string() + ".old" + (n == 1 ? "" : "-" + std::to_string(n));
    // symlink_status does not follow links, so even a dangling link counts as a name taken. With
    // FOLDER.old and FOLDER.old-2 there, the result is FOLDER.old-3.
    if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
  }
}

// One file of the fresh copy into the kept one, in place of what is there.
bool MoveInto(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  // rename puts the new file in place of the old in one step, so the kept copy never holds half a
  // file. A folder that could not be made above shows up as this call's failure.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The kept copy in `folder` takes from the fresh one what the disk changed
// (by the records of both) and the program did not.
void Refresh(const fs::path& fresh, const fs::path& folder, DriveAKind kind,
             const CopyRecord& before, const CopyRecord& now, Refreshed& refreshed) {
  const fs::path kept_root = DriveRoot(folder, kind);
  const fs::path fresh_root = DriveRoot(fresh, kind);
  // The new record leads the loop, so a file gone from the disk is not visited and stays in the
  // kept copy.
  for (const RecordedFile& file : now.files) {
    const RecordedFile* was = Find(before, file.name);
    const fs::path kept = kept_root / file.name;
    struct stat st {};
    if (::lstat(kept.c_str(), &st) != 0) {
      // Gone from the copy: the program's doing when it was copied before.
      if (was == nullptr && MoveInto(fresh_root / file.name, kept)) {
        refreshed.added.push_back(file.name);
      }
      continue;
    }
    // Unchanged on the disk, or a file of the program's own of that name.
    if (was == nullptr || was->hash == file.hash) continue;
    // Only a kept file that still has the old record's hash is as copied and may be replaced. If
    // GAME.CFG was copied as sound=1, the program made it sound=0 and the disk now has sound=2,
    // the kept hash differs from was->hash and the program's file stays.
    std::uint64_t hash = 0;
    if (S_ISREG(st.st_mode) && HashFile(kept, hash) && hash == was->hash &&
        MoveInto(fresh_root / file.name, kept)) {
      refreshed.changed.push_back(file.name);
    } else {
      refreshed.kept.push_back(file.name);
    }
  }
}

// "NAME, NAME and 2 more"
std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < NamesShown; ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  if (names.size() > NamesShown)
    text += " and " + std::to_string(names.size() - NamesShown) + " more";
  return text;
}

}  // namespace

DiskTimeOf DiskTimes(const DosDisk& disk, DriveAKind kind) {
  if (kind == DriveAKind::FloppyImage || disk.listed == nullptr) {
    // Copied into the lambda, so the function does not need `disk` after the return. For an image
    // the name is ignored: its one time is the image file's own.
    const std::string root = disk.path;
    const bool image = kind == DriveAKind::FloppyImage;
    return [root, image](const std::string& name) {
      return ModifiedAt(image ? root : root + "/" + name);
    };
  }
  // Each folder listed once, its files' times kept by name.
  auto times = std::make_shared<std::map<std::string, std::map<std::string, std::int64_t>>>();
  // Only the pointer is captured: the listed disk must outlive the returned function, which calls
  // it later. The cache is shared because a std::function can be copied, and its copies then fill
  // one map.
  ListedDisk* listed = disk.listed;
  return [listed, times](const std::string& name) -> std::int64_t {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
    auto [known, added] = times->try_emplace(folder);
    // True at the first question about a folder only. When List fails the empty map stays, so the
    // folder is not listed again and its files' times are 0.
    if (added) {
      std::string dos_folder = folder;
      std::replace(dos_folder.begin(), dos_folder.end(), '/', '\\');
      std::vector<DiskEntry> entries;
      if (listed->List(dos_folder, entries) == IoOk) {
        for (const DiskEntry& entry : entries) {
          if (!entry.folder) known->second.emplace(entry.name, DosTimeSeconds(entry.dos_time));
        }
      }
    }
    // Without a slash, npos + 1 wraps to 0 and the whole name is looked up; "DATA/LEVEL.DAT" looks
    // for "LEVEL.DAT" in the map of "DATA".
    const auto found = known->second.find(name.substr(slash + 1));
    return found == known->second.end() ? 0 : found->second;
  };
}

bool HashFile(const fs::path& path, std::uint64_t& hash) {
  // O_NOFOLLOW refuses a link at the end of the path, and O_NONBLOCK keeps the open from waiting
  // on a FIFO without a writer. When the open fails, `hash` is left as it was.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint64_t h = 14695981039346656037ull;
  std::vector<unsigned char> block(64 * 1024);
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      // Exclusive or first, then the multiplication, is what makes this FNV-1a. Records already on
      // disk hold such hashes, so another order or other constants would make unchanged files look
      // changed.
      h ^= block[static_cast<std::size_t>(i)];
      h *= 1099511628211ull;
    }
  }
  ::close(fd);
  hash = h;
  return ok;
}

std::int64_t DosTimeSeconds(std::uint32_t dos_time) {
  if (dos_time == 0) return 0;
  const unsigned date = dos_time >> 16, time = dos_time & 0xFFFF;
  std::tm tm{};
  // DOS years count from 1980 and tm_year from 1900, hence the 80; DOS months start at 1 and
  // tm_mon at 0; seconds are stored halved. The date 0x5A21 splits into 45, 1 and 1, which is
  // 2025-01-01.
  tm.tm_year = static_cast<int>(80 + (date >> 9));
  tm.tm_mon = static_cast<int>(((date >> 5) & 15) - 1);
  tm.tm_mday = static_cast<int>(date & 31);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 63);
  tm.tm_sec = static_cast<int>((time & 31) * 2);
  // timegm reads the fields as UTC, where mktime would make the result depend on the host's time
  // zone.
  return static_cast<std::int64_t>(timegm(&tm));
}

CopyRecord RecordOfDrive(const fs::path& folder, DriveAKind kind, const DiskTimeOf& time_of) {
  CopyRecord record;
  if (kind == DriveAKind::FloppyImage) {
    const fs::path image = folder / DriveAImage;
    record.headings = HeadingsOf(ImageDiskId(image));
    record.files.push_back(Recorded(image, DriveAImage, time_of));
    return record;
  }
  const fs::path drive = folder / DriveAFolder;
  record.headings = HeadingsOf(FolderDiskId(drive));
  std::error_code ec;
  for (fs::recursive_directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec)) {
    // is_regular_file looks through a link to its target, so the second test is what keeps links
    // out of the record.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = fs::relative(it->path(), drive, ec).generic_string();
    record.files.push_back(Recorded(it->path(), name, time_of));
  }
  std::sort(record.files.begin(), record.files.end(),
            [](const RecordedFile& a, const RecordedFile& b) { return a.name < b.name; });
  return record;
}

std::string RecordText(const CopyRecord& record) {
  std::string text =
      "# What drive A: was copied from: the disk's headings, then each file's size,\n"
      "# time, hash and name. qvdmenu --dos refreshes from the disk each file that\n"
      "# still is as copied.\n";
  for (const std::string& heading : record.headings) text += "heading " + Escaped(heading) + "\n";
  for (const RecordedFile& f : record.files) {
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%ju %jd %016jx", f.size,
                  static_cast<std::intmax_t>(f.time), static_cast<std::uintmax_t>(f.hash));
    text += std::string("file ") + numbers + " " + Escaped(f.name) + "\n";
  }
  return text;
}

bool ParseRecord(const std::string& text, CopyRecord& record) {
  record = CopyRecord{};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind, value;
    words >> kind;
    if (kind == "heading") {
      // An empty heading is written as "heading " with nothing after it. This read then fails,
      // `value` stays empty, and the heading comes back as an empty one instead of being lost.
      words >> value;
      std::string heading;
      if (!Unescaped(value, heading)) return false;
      record.headings.push_back(heading);
    } else if (kind == "file") {
      RecordedFile f;
      std::string hash;
      if (!(words >> f.size >> f.time >> hash >> value) || !Unescaped(value, f.name)) return false;
      f.hash = std::strtoull(hash.c_str(), nullptr, 16);
      record.files.push_back(f);
    } else {
      return false;
    }
  }
  // Find needs this order, and the lines of a text may come in any.
  std::sort(record.files.begin(), record.files.end(),
            [](const RecordedFile& a, const RecordedFile& b) { return a.name < b.name; });
  return true;
}

bool PlaceFreshCopy(const fs::path& fresh, const fs::path& folder, DriveAKind kind,
                    Refreshed& refreshed, fs::path& moved_aside, std::string& error) {
  std::error_code ec;
  // None yet; or another run put the same disk's copy in place meanwhile,
  // and its copy is as good.
  if (!fs::exists(fs::symlink_status(folder, ec))) {
    // The folder can appear between the check above and this call. A rename onto a folder with
    // something in it fails with one of these two codes and leaves that folder untouched.
    if (::rename(fresh.c_str(), folder.c_str()) == 0 || errno == EEXIST || errno == ENOTEMPTY) {
      return true;
    }
    error = folder.string() + ": " + std::strerror(errno);
    return false;
  }
  CopyRecord before, now;
  // False for a missing or malformed record. The headings are then not compared, and `before` may
  // hold the lines read up to the bad one, which is why Refresh is given an empty record instead.
  const bool recorded = ReadRecordFile(folder / RecordFile, before);
  ReadRecordFile(fresh / RecordFile, now);
  const DriveAKind kept_kind =
      fs::is_regular_file(folder / DriveAImage, ec) ? DriveAKind::FloppyImage : DriveAKind::Folder;
  // Two disks without a DISKID.QVD both have no headings and so count as the same disk.
  if (kept_kind != kind || (recorded && before.headings != now.headings)) {
    moved_aside = AsideName(folder);
    if (::rename(folder.c_str(), moved_aside.c_str()) != 0 ||
        ::rename(fresh.c_str(), folder.c_str()) != 0) {
      error = folder.string() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // A copy made before records were kept: what is in it stays.
  Refresh(fresh, folder, kind, recorded ? before : CopyRecord{}, now, refreshed);
  // The record goes last. If it went before the files and the run broke off between, files not yet
  // taken would already match the new record and later refreshes would pass them as unchanged. It
  // tells the disk's state even for files in refreshed.kept, whose kept bytes have another hash.
  if (::rename((fresh / RecordFile).c_str(), (folder / RecordFile).c_str()) != 0) {
    error = (folder / RecordFile).string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string RefreshedLine(const Refreshed& refreshed, const fs::path& folder) {
  if (refreshed.changed.empty() && refreshed.added.empty() && refreshed.kept.empty()) return "";
  std::string line = "drive A: in " + folder.string() + " takes the disk's changes:";
  std::string parts;
  auto part = [&](const std::vector<std::string>& names, const char* what) {
    if (names.empty()) return;
    // A space before the first group and "; " before later ones, as in "refreshed HELLO.BAT; added
    // DATA/NEW.DAT".
    parts += (parts.empty() ? " " : "; ") + std::string(what) + " " + Names(names);
  };
  part(refreshed.changed, "refreshed");
  part(refreshed.added, "added");
  part(refreshed.kept, "kept as the program left them");
  return line + parts;
}

}  // namespace qvd
