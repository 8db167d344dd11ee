// An archive as a disk: entries listed once, each read in place as it is opened.
#include "host/disk/module/archive_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/io_errors.h"
#include "host/disk/dos_name.h"
#include "host/disk/dos_time.h"
#include "host/disk/module/cab_check.h"
#include "host/disk/module/unpack.h"

namespace qvd {

namespace {

constexpr std::size_t MaxOpenFiles = 8;
// The reason when the reader fails without words (as a 7-Zip's cut index).
constexpr const char* NoIndex = "its list of entries cannot be read";
// The same for an entry's data.
constexpr const char* NoData = "its data cannot be read";

std::string ArchiveError(struct archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text != nullptr && *text != '\0' ? text : fallback;
}

// The name of an entry without the separators that end a folder's name.
std::string EntryPath(struct archive_entry* entry) {
  // Null here means the name cannot be given in the current locale, so the UTF-8 form is tried
  // next. With neither, the empty result makes ListEntries skip the entry.
  const char* name = archive_entry_pathname(entry);
  if (name == nullptr) name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) return {};
  std::string path(name);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The size an ISO image's primary volume descriptor states for the image,
// or 0. The image's last file is not read through in listing it, so a cut
// in it shows only here.
uint64_t StatedIsoSize(ByteSource& bytes) {
  uint8_t pvd[136];
  if (!ReadExactly(bytes, 16 * 2048, pvd, sizeof pvd) || pvd[0] != 1 ||
      std::memcmp(pvd + 1, "CD001", 5) != 0) {
    return 0;
  }
  const uint64_t blocks = pvd[80] | pvd[81] << 8 | pvd[82] << 16 | uint64_t{pvd[83]} << 24;
  const uint64_t block_size = pvd[128] | pvd[129] << 8;
  return blocks * block_size;
}

// Whether the bytes begin with a TAR header (POSIX or GNU).
bool StartsAsTar(ByteSource& bytes) {
  uint8_t magic[5];
  return ReadExactly(bytes, 257, magic, sizeof magic) && std::memcmp(magic, "ustar", 5) == 0;
}

// Whether an ISO image's file is stored compressed (zisofs): its bytes begin
// with the magic, and only the archive reader unpacks them.
bool Zisofs(ByteSource& bytes, uint64_t start) {
  static constexpr uint8_t Magic[8] = {0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};
  uint8_t head[sizeof Magic];
  return ReadExactly(bytes, start, head, sizeof head) && std::memcmp(head, Magic, sizeof head) == 0;
}

}  // namespace

std::unique_ptr<ArchiveSource> ArchiveSource::OpenFile(const std::string& path, std::string& error,
                                                       const UnpackLimits& limits) {
  std::unique_ptr<ByteSource> bytes = OpenFileBytes(path, error);
  if (!bytes) return nullptr;
  return Listed(std::move(bytes), limits, error);
}

std::unique_ptr<ArchiveSource> ArchiveSource::OpenMemory(const uint8_t* bytes, std::size_t size,
                                                         std::string& error) {
  return Listed(std::make_unique<MemoryBytes>(bytes, size), UnpackLimits{}, error);
}

std::unique_ptr<ArchiveSource> ArchiveSource::Listed(std::unique_ptr<ByteSource> bytes,
                                                     const UnpackLimits& limits,
                                                     std::string& error) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource(std::move(bytes), limits));
  if (!source->ListEntries(error)) return nullptr;
  return source;
}

ArchiveSource::~ArchiveSource() {
  for (File& file : files_) {
    if (file.reader != nullptr) archive_read_free(file.reader);
  }
  if (spare_ != nullptr) archive_read_free(spare_);
}

// A reader for the formats a disk comes in, with the compressions they are
// wrapped in; none that would start an outside program.
// Null when it does not open: `error` then says "not an archive" when no
// format knew the bytes, else what is wrong with them.
struct archive* ArchiveSource::NewReader(std::string& error) const {
  struct archive* a = archive_read_new();
  if (a == nullptr) return nullptr;
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_iso9660(a);
  AddCompressions(a);
  if (OpenReaderAt(a, *bytes_, 0, true) != ARCHIVE_OK) {
    // A compression that fails before the archive in it is known is damage.
    const bool unknown =
        archive_errno(a) == EILSEQ && archive_format(a) == 0 && archive_filter_count(a) <= 1;
    error = unknown ? "not an archive" : ArchiveError(a, NoIndex);
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

bool ArchiveSource::ListEntries(std::string& error) {
  // Checked first: a cut image whose last bytes are a ZIP's end (of a ZIP
  // in it) would otherwise be read as that ZIP.
  if (const uint64_t stated = StatedIsoSize(*bytes_); bytes_->Size() < stated) {
    error = "the ISO image is cut short: " + std::to_string(bytes_->Size()) + " of its " +
            std::to_string(stated) + " bytes";
    return false;
  }
  // A TAR is no ZIP, whatever its last bytes: one whose last file is a ZIP
  // ends in that ZIP's end record.
  if (StartsAsTar(*bytes_)) return WalkEntries(false, true, error);
  std::vector<ZipEntry> zip;
  const ZipDirectory directory = ReadZipDirectory(*bytes_, zip);
  if (directory == ZipDirectory::Read) {
    ListZipDirectory(std::move(zip));
    return true;
  }
  return WalkEntries(directory == ZipDirectory::NoEnd, true, error);
}

void ArchiveSource::ListZipDirectory(std::vector<ZipEntry> zip) {
  header_format_ = ARCHIVE_FORMAT_ZIP;
  keep_readers_ = false;
  zip_ = std::move(zip);
  for (std::size_t i = 0; i < zip_.size(); ++i) {
    ZipEntry& z = zip_[i];
    Entry entry;
    entry.index = i;
    entry.offset = z.offset;
    entry.kind = z.type == ZipEntry::Type::File     ? Kind::File
                 : z.type == ZipEntry::Type::Folder ? Kind::Folder
                                                    : Kind::Other;
    entry.encrypted = z.encrypted;
    entry.size = z.size;
    entry.dos_time = z.dos_time;
    AddEntry(z.name, std::move(entry));
    z.name = {};  // kept by its entry
  }
}

bool ArchiveSource::WalkEntries(bool zip_end_missing, bool may_unpack, std::string& error) {
  struct archive* a = NewReader(error);
  if (a == nullptr) return false;
  bool straight = false;  // its files read where they lie
  std::size_t index = 0;
  int r = ARCHIVE_OK;
  while (true) {
    struct archive_entry* header = nullptr;
    r = archive_read_next_header(a, &header);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) break;
    if (index == 0 && !TakeFormat(a, may_unpack, straight)) {
      archive_read_free(a);
      return WalkUnpacked(error);
    }
    AddEntry(EntryPath(header), WalkedEntry(a, header, index++, straight));
  }
  const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  if (r != ARCHIVE_EOF) {
    // Damage anywhere makes the archive one that is not listed: what it
    // still shows would be taken for all there is.
    error = index == 0 && archive_format(a) == 0 ? "not an archive" : ArchiveError(a, NoIndex);
  } else if (format == ARCHIVE_FORMAT_ZIP && zip_end_missing) {
    error = "the ZIP's directory at its end is missing: the file is cut short";
  } else if (format == ARCHIVE_FORMAT_CAB) {
    CabBlocksIntact(*bytes_, error);
  }
  archive_read_free(a);
  return error.empty();
}

// How the entries of the format the reader found are opened, at its first
// header; false for a compressed TAR to be unpacked first.
bool ArchiveSource::TakeFormat(struct archive* a, bool may_unpack, bool& straight) {
  const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
  const bool packed = archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE;
  // A reader read on from a closed file can read otherwise than anew in a
  // damaged ZIP without its directory, and in a damaged CAB: an entry read
  // through and one skipped leave its reader in different places.
  keep_readers_ = format != ARCHIVE_FORMAT_ZIP && format != ARCHIVE_FORMAT_CAB;
  if (format == ARCHIVE_FORMAT_TAR && packed && may_unpack) return false;
  // An uncompressed TAR's entries begin at their headers' offsets.
  if (format == ARCHIVE_FORMAT_TAR && !packed) {
    header_format_ = ARCHIVE_FORMAT_TAR;
    keep_readers_ = false;
  }
  straight = !packed && (format == ARCHIVE_FORMAT_TAR || format == ARCHIVE_FORMAT_ISO9660);
  return true;
}

// The entry the reader has just read the header of.
ArchiveSource::Entry ArchiveSource::WalkedEntry(struct archive* a, struct archive_entry* header,
                                                std::size_t index, bool straight) const {
  Entry entry;
  entry.index = index;
  entry.offset = static_cast<uint64_t>(archive_read_header_position(a));
  const auto type = archive_entry_filetype(header);
  entry.kind = type == AE_IFREG ? Kind::File : type == AE_IFDIR ? Kind::Folder : Kind::Other;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  entry.size =
      archive_entry_size_is_set(header) ? static_cast<uint64_t>(archive_entry_size(header)) : 0;
  if (archive_entry_mtime_is_set(header)) entry.dos_time = DosTime(archive_entry_mtime(header));
  // A TAR's file (not a sparse one) is its bytes, right after its header;
  // an ISO image's (of one extent: under 4 GiB), where the reader stands
  // once it has read the header.
  entry.stored = straight && type == AE_IFREG && archive_entry_size_is_set(header) &&
                 archive_entry_sparse_count(header) == 0 && entry.size < (uint64_t{1} << 32) - 2048;
  entry.data = static_cast<uint64_t>(archive_filter_bytes(a, 0));
  if (const char* target = archive_entry_hardlink(header); target != nullptr) {
    // A hard link's data lies with the entry it links to.
    std::vector<std::string> target_parts;
    entry.kind = Kind::Other;
    if (SplitDosName(target, target_parts) == IoOk) {
      auto it = entries_.find(DosKey(target_parts));
      if (it != entries_.end() && it->second.kind == Kind::File) {
        const uint32_t dos_time = entry.dos_time;
        entry = it->second;
        entry.dos_time = dos_time;
      }
    }
  }
  return entry;
}

// A compressed TAR unpacked once (into memory, or a temporary file when
// large), then listed as one that is not: its entries open at their headers
// in any order, where the compression could only be read from its start
// for each.
bool ArchiveSource::WalkUnpacked(std::string& error) {
  std::unique_ptr<ByteSource> unpacked = UnpackStream(*bytes_, limits_, error);
  if (!unpacked) return false;
  bytes_ = std::move(unpacked);
  return WalkEntries(false, false, error);
}

// Makes a folder of each prefix of `key` that ends before a "\", each part
// named as in `parts`. The folders of the entry before are there already.
void ArchiveSource::AddFolders(const std::string& key, const std::vector<std::string>& parts) {
  const std::size_t parent = key.rfind('\\');
  if (parent == std::string::npos || key.compare(0, parent, last_parent_) == 0) return;
  last_parent_ = key.substr(0, parent);
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t end = key.find('\\', from);
    from = end + 1;
    std::string folder_key = key.substr(0, end);
    auto it = entries_.find(folder_key);
    if (it != entries_.end() && it->second.kind == Kind::Folder) continue;
    Entry folder;
    folder.name = part;
    folder.key = folder_key;
    folder.kind = Kind::Folder;
    if (it != entries_.end()) {
      it->second = std::move(folder);
    } else {
      entries_.emplace(std::move(folder_key), std::move(folder));
    }
  }
}

// Files the entry under its path (which names its folders, each made a
// folder); an entry without a name a DOS name can be made of is left out.
void ArchiveSource::AddEntry(const std::string& path, Entry entry) {
  std::vector<std::string> parts;
  if (path.empty() || SplitDosName(path, parts) != IoOk) return;
  entry.name = parts.back();
  entry.key = DosKey(parts);
  parts.pop_back();
  AddFolders(entry.key, parts);
  auto it = entries_.find(entry.key);
  if (it == entries_.end()) {
    entries_.emplace(entry.key, std::move(entry));
  } else if (it->second.kind != Kind::Folder) {
    it->second = std::move(entry);  // the later of two entries of one name wins
  }
}

struct archive* ArchiveSource::ReaderAt(const Entry& entry, std::string& why) {
  return header_format_ != 0 ? ReaderAtHeader(entry.offset, why) : ReaderAtIndex(entry.index, why);
}

// A reader of the one format, on the bytes from the entry's header, which
// reads that header.
struct archive* ArchiveSource::ReaderAtHeader(uint64_t offset, std::string& why) const {
  struct archive* a = archive_read_new();
  if (a == nullptr) return nullptr;
  if (header_format_ == ARCHIVE_FORMAT_ZIP) {
    archive_read_support_format_zip_streamable(a);
  } else {
    archive_read_support_format_tar(a);
  }
  struct archive_entry* header = nullptr;
  if (OpenReaderAt(a, *bytes_, offset, false) != ARCHIVE_OK ||
      archive_read_next_header(a, &header) < ARCHIVE_WARN) {
    why = ArchiveError(a, "its header cannot be read");
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

struct archive* ArchiveSource::ReaderAtIndex(std::size_t index, std::string& why) {
  struct archive* a = nullptr;
  std::size_t i = 0;
  if (spare_ != nullptr && spare_index_ < index) {
    a = std::exchange(spare_, nullptr);
    i = spare_index_ + 1;
  } else {
    a = NewReader(why);
    if (a == nullptr) return nullptr;
  }
  for (; i <= index; ++i) {
    struct archive_entry* header = nullptr;
    const int r = archive_read_next_header(a, &header);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      why = ArchiveError(a, NoIndex);
      archive_read_free(a);
      return nullptr;
    }
  }
  return a;
}

int ArchiveSource::Open(std::string_view dos_name, int& handle) {
  std::vector<std::string> parts;
  if (int code = SplitDosName(dos_name, parts); code != IoOk) return code;
  auto it = entries_.find(DosKey(parts));
  if (it == entries_.end()) {
    parts.pop_back();
    if (parts.empty()) return DosFileNotFound;
    auto folder = entries_.find(DosKey(parts));
    return folder != entries_.end() && folder->second.kind == Kind::Folder ? DosFileNotFound
                                                                           : DosPathNotFound;
  }
  const Entry& entry = it->second;
  if (entry.kind != Kind::File || entry.encrypted) return DosAccessDenied;
  auto slot = std::find_if(files_.begin(), files_.end(), [](const File& f) { return !f.open; });
  if (slot == files_.end()) {
    if (files_.size() >= MaxOpenFiles) return DosTooManyOpenFiles;
    slot = files_.insert(files_.end(), File{});
  }
  OpenEntry(entry, *slot);
  slot->name = dos_name;
  handle = static_cast<int>(slot - files_.begin());
  return IoOk;
}

// Opens the file in `file`: read straight from the bytes where it can be,
// else through the archive reader.
void ArchiveSource::OpenEntry(const Entry& entry, File& file) {
  file = File{};
  file.open = true;
  file.index = entry.index;
  // Only an ISO image's files are stored compressed; a TAR's never are.
  if (entry.stored && (header_format_ == ARCHIVE_FORMAT_TAR || !Zisofs(*bytes_, entry.data))) {
    file.straight = StoredEntry(*bytes_, entry.data, entry.size);
  } else if (!zip_.empty() && ReadsStraight(zip_[entry.index])) {
    file.straight = ZipEntryReader(*bytes_, zip_[entry.index], file.fault);
  } else {
    file.reader = ReaderAt(entry, file.fault);
  }
  // An archive that no longer reads up to the entry fails at the first read.
  file.failed = file.straight == nullptr && file.reader == nullptr;
}

int ArchiveSource::Damaged(File& file, std::string fault) {
  file.failed = true;
  file.fault = fault.empty() ? NoData : std::move(fault);
  damage_ = file.name + ": " + file.fault;
  return RtDiskReadError;
}

int ArchiveSource::Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size()) return RtFileNotOpen;
  File& file = files_[handle];
  if (!file.open) return RtFileNotOpen;
  if (file.failed) return Damaged(file, file.fault);
  if (file.straight) {
    if (file.straight->Read(buffer, want, got)) return IoOk;
    got = 0;
    return Damaged(file, file.straight->Fault());
  }
  std::size_t done = 0;
  while (done < want && !file.ended) {
    const la_ssize_t r = archive_read_data(file.reader, buffer + done, want - done);
    if (r < 0) return Damaged(file, ArchiveError(file.reader, NoData));
    if (r == 0) file.ended = true;
    done += static_cast<std::size_t>(r);
  }
  got = done;
  return IoOk;
}

int ArchiveSource::Close(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size()) return RtFileNotOpen;
  File& file = files_[handle];
  if (!file.open) return RtFileNotOpen;
  if (file.reader != nullptr && !file.failed && keep_readers_) {
    if (spare_ != nullptr) archive_read_free(spare_);
    spare_ = file.reader;
    spare_index_ = file.index;
  } else if (file.reader != nullptr) {
    archive_read_free(file.reader);
  }
  file = File{};
  return IoOk;
}

int ArchiveSource::List(std::string_view dos_folder, std::vector<DiskEntry>& out) {
  out.clear();
  std::string prefix;
  if (!IsDosRoot(dos_folder)) {
    std::vector<std::string> parts;
    if (SplitDosName(dos_folder, parts) != IoOk) return DosPathNotFound;
    prefix = DosKey(parts);
    auto it = entries_.find(prefix);
    if (it == entries_.end() || it->second.kind != Kind::Folder) return DosPathNotFound;
    prefix += '\\';
  }
  for (auto it = entries_.lower_bound(prefix); it != entries_.end();) {
    const std::string& key = it->first;
    if (key.compare(0, prefix.size(), prefix) != 0) break;
    if (const std::size_t deeper = key.find('\\', prefix.size()); deeper != std::string::npos) {
      // Past what lies in that folder: "]" follows "\".
      it = entries_.lower_bound(key.substr(0, deeper) + ']');
      continue;
    }
    out.push_back(
        {it->second.name, it->second.kind == Kind::Folder, it->second.size, it->second.dos_time});
    ++it;
  }
  return IoOk;
}

}  // namespace qvd
