// An archive as a disk: entries listed once, each read in place as it is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk/listed_disk.h"

struct archive;

namespace qvd {

class ArchiveSource : public ListedDisk {
 public:
  // Lists the archive in the file at `path`, or in `bytes` held in memory
  // (which must outlive the source). Null and a reason when it is not an
  // archive or cannot be listed.
  static std::unique_ptr<ArchiveSource> OpenFile(const std::string& path, std::string& error);
  static std::unique_ptr<ArchiveSource> OpenMemory(const uint8_t* bytes, std::size_t size,
                                                   std::string& error);
  ~ArchiveSource() override;

  int Open(std::string_view dos_name, int& handle) override;
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  int Close(int handle) override;
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override;

  // The archive's format as libarchive names it, such as "ZIP 2.0 (deflation)".
  const std::string& format() const { return format_; }

 private:
  enum class Kind { File, Folder, Other };
  struct Entry {
    std::string name;       // the last part, as the archive spells it
    std::string key;        // the whole path, in upper case, "\" between parts
    std::size_t index = 0;  // its place in the archive
    Kind kind = Kind::File;
    bool encrypted = false;
    uint64_t size = 0;
    uint32_t dos_time = 0;
  };
  struct File {
    struct archive* reader = nullptr;
    std::size_t index = 0;  // the entry it reads
    bool failed = false;
    bool ended = false;
  };

  ArchiveSource() = default;
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;
  struct archive* NewReader() const;
  bool ListEntries(std::string& error);
  void AddEntry(Entry entry);
  void AddFolders(const std::vector<std::string>& parts);
  // The archive read up to the entry with this index: on from the reader a
  // closed file left, when that is before it, else anew. Null when it cannot be.
  struct archive* ReaderAt(std::size_t index);

  std::string path_;
  const uint8_t* memory_ = nullptr;
  std::size_t memory_size_ = 0;
  std::string format_;
  std::map<std::string, Entry> entries_;  // by key; folders included
  std::vector<File> files_;
  // The reader of the file closed last, kept so that files opened in the
  // archive's order (as the search for an image inside does) cost one pass.
  struct archive* spare_ = nullptr;
  std::size_t spare_index_ = 0;
  bool keep_readers_ = true;  // false for ZIPs (see ListEntries)
};

}  // namespace qvd
