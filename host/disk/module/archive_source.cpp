// An archive as a disk: entries listed once, each read in place as it is opened.
#include "host/disk/module/archive_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <utility>

#include "common/io_errors.h"
#include "host/disk/dos_name.h"
#include "host/disk/dos_time.h"

namespace qvd {

namespace {

constexpr std::size_t MaxOpenFiles = 8;
constexpr std::size_t ReadBlock = 64 * 1024;

std::string ArchiveError(struct archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text != nullptr && *text != '\0' ? text : fallback;
}

// The name of an entry without the separators that end a folder's name.
std::string EntryPath(struct archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (name == nullptr) name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) return {};
  std::string path(name);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::unique_ptr<ArchiveSource> ArchiveSource::OpenFile(const std::string& path,
                                                       std::string& error) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  source->path_ = path;
  if (!source->ListEntries(error)) return nullptr;
  return source;
}

std::unique_ptr<ArchiveSource> ArchiveSource::OpenMemory(const uint8_t* bytes, std::size_t size,
                                                         std::string& error) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  source->memory_ = bytes;
  source->memory_size_ = size;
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
struct archive* ArchiveSource::NewReader() const {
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
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_compress(a);
  const int opened = memory_ != nullptr ? archive_read_open_memory(a, memory_, memory_size_)
                                        : archive_read_open_filename(a, path_.c_str(), ReadBlock);
  if (opened != ARCHIVE_OK) {
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

bool ArchiveSource::ListEntries(std::string& error) {
  struct archive* a = NewReader();
  if (a == nullptr) {
    error = "not an archive";
    return false;
  }
  std::size_t index = 0;
  bool any = false;
  while (true) {
    struct archive_entry* header = nullptr;
    const int r = archive_read_next_header(a, &header);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      // A damaged end leaves the entries before it readable; damage before the
      // first entry means the archive cannot be listed at all.
      if (!any) {
        error = archive_format(a) == 0 ? "not an archive" : ArchiveError(a, "cannot be listed");
        archive_read_free(a);
        return false;
      }
      break;
    }
    if (!any) {
      format_ = archive_format_name(a) != nullptr ? archive_format_name(a) : "archive";
      // A ZIP's directory takes a new reader straight to its entry; read on
      // from a closed file instead, a damaged ZIP without its directory can
      // read otherwise than anew. So can a damaged CAB: an entry read
      // through and one skipped leave its reader in different places.
      const int base = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
      keep_readers_ = base != ARCHIVE_FORMAT_ZIP && base != ARCHIVE_FORMAT_CAB;
    }
    any = true;
    Entry entry;
    entry.index = index++;
    const std::string path = EntryPath(header);
    std::vector<std::string> parts;
    if (path.empty() || SplitDosName(path, parts) != IoOk) continue;
    entry.name = parts.back();
    entry.key = DosKey(parts);
    const auto type = archive_entry_filetype(header);
    entry.kind = type == AE_IFREG ? Kind::File : type == AE_IFDIR ? Kind::Folder : Kind::Other;
    entry.encrypted = archive_entry_is_encrypted(header) != 0;
    entry.size =
        archive_entry_size_is_set(header) ? static_cast<uint64_t>(archive_entry_size(header)) : 0;
    if (archive_entry_mtime_is_set(header)) entry.dos_time = DosTime(archive_entry_mtime(header));
    if (const char* target = archive_entry_hardlink(header); target != nullptr) {
      // A hard link's data lies with the entry it links to.
      std::vector<std::string> target_parts;
      entry.kind = Kind::Other;
      if (SplitDosName(target, target_parts) == IoOk) {
        auto it = entries_.find(DosKey(target_parts));
        if (it != entries_.end() && it->second.kind == Kind::File) {
          entry.kind = Kind::File;
          entry.index = it->second.index;
          entry.encrypted = it->second.encrypted;
          entry.size = it->second.size;
        }
      }
    }
    parts.pop_back();
    AddFolders(parts);
    AddEntry(std::move(entry));
  }
  archive_read_free(a);
  if (!any) format_ = "empty archive";
  return true;
}

void ArchiveSource::AddFolders(const std::vector<std::string>& parts) {
  std::vector<std::string> prefix;
  for (const std::string& part : parts) {
    prefix.push_back(part);
    Entry folder;
    folder.name = part;
    folder.key = DosKey(prefix);
    folder.kind = Kind::Folder;
    auto [it, added] = entries_.emplace(folder.key, folder);
    if (!added && it->second.kind != Kind::Folder) it->second = folder;
  }
}

void ArchiveSource::AddEntry(Entry entry) {
  auto it = entries_.find(entry.key);
  if (it == entries_.end()) {
    entries_.emplace(entry.key, std::move(entry));
  } else if (it->second.kind != Kind::Folder) {
    it->second = std::move(entry);  // the later of two entries of one name wins
  }
}

struct archive* ArchiveSource::ReaderAt(std::size_t index) {
  struct archive* a = nullptr;
  std::size_t i = 0;
  if (spare_ != nullptr && spare_index_ < index) {
    a = std::exchange(spare_, nullptr);
    i = spare_index_ + 1;
  } else {
    a = NewReader();
    if (a == nullptr) return nullptr;
  }
  for (; i <= index; ++i) {
    struct archive_entry* header = nullptr;
    const int r = archive_read_next_header(a, &header);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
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
  auto slot = std::find_if(files_.begin(), files_.end(),
                           [](const File& f) { return f.reader == nullptr && !f.failed; });
  if (slot == files_.end()) {
    if (files_.size() >= MaxOpenFiles) return DosTooManyOpenFiles;
    slot = files_.insert(files_.end(), File{});
  }
  slot->reader = ReaderAt(entry.index);
  slot->index = entry.index;
  // An archive that no longer reads up to the entry fails at the first read.
  slot->failed = slot->reader == nullptr;
  slot->ended = false;
  handle = static_cast<int>(slot - files_.begin());
  return IoOk;
}

int ArchiveSource::Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size()) return RtFileNotOpen;
  File& file = files_[handle];
  if (file.failed) return RtDiskReadError;
  if (file.reader == nullptr) return RtFileNotOpen;
  std::size_t done = 0;
  while (done < want && !file.ended) {
    const la_ssize_t r = archive_read_data(file.reader, buffer + done, want - done);
    if (r < 0) {
      file.failed = true;
      return RtDiskReadError;
    }
    if (r == 0) file.ended = true;
    done += static_cast<std::size_t>(r);
  }
  got = done;
  return IoOk;
}

int ArchiveSource::Close(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size()) return RtFileNotOpen;
  File& file = files_[handle];
  if (file.reader == nullptr && !file.failed) return RtFileNotOpen;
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
  for (auto it = entries_.lower_bound(prefix); it != entries_.end(); ++it) {
    const std::string& key = it->first;
    if (key.compare(0, prefix.size(), prefix) != 0) break;
    if (key.find('\\', prefix.size()) != std::string::npos) continue;
    out.push_back(
        {it->second.name, it->second.kind == Kind::Folder, it->second.size, it->second.dos_time});
  }
  return IoOk;
}

}  // namespace qvd
