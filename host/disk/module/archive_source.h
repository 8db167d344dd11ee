// An archive as a disk: entries listed once, each read in place as it is
// opened. A ZIP is listed from its central directory and a TAR in one pass
// (a compressed one unpacked first: into memory, or an unnamed temporary
// file when large); their entries are then
// opened at their own headers or read where they lie, as an ISO image's
// files are. Other formats open an entry by reading the archive up to it.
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
#include "host/disk/module/archive_bytes.h"
#include "host/disk/module/entry_reader.h"
#include "host/disk/module/unpack.h"
#include "host/disk/module/zip_directory.h"

struct archive;
struct archive_entry;

namespace qvd {

class ArchiveSource : public ListedDisk {
 public:
  // Lists the archive in the file at `path`, or in `bytes` held in memory
  // (which must outlive the source). Null and a reason when it is not an
  // archive ("not an archive") or is damaged anywhere the listing reads (the
  // archive reader's words, such as "Truncated input file"). A compressed
  // TAR is unpacked within `limits`.
  static std::unique_ptr<ArchiveSource> OpenFile(const std::string& path, std::string& error,
                                                 const UnpackLimits& limits = {});
  static std::unique_ptr<ArchiveSource> OpenMemory(const uint8_t* bytes, std::size_t size,
                                                   std::string& error);
  ~ArchiveSource() override;

  int Open(std::string_view dos_name, int& handle) override;
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  int Close(int handle) override;
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override;
  // The file whose read failed last: its name as opened and what is wrong
  // with it, in the archive reader's words where it has them. A file reads
  // the same however often and after whichever others it is read.
  std::string Damage() const override { return damage_; }

 private:
  enum class Kind { File, Folder, Other };
  struct Entry {
    std::string name;       // the last part, as the archive spells it
    std::string key;        // the whole path, in upper case, "\" between parts
    std::size_t index = 0;  // its place in the archive
    uint64_t offset = 0;    // of its header, where entries are opened there
    // Where its bytes lie as they are, when they are stored so (a TAR's or
    // an ISO image's file): read straight, without the archive reader.
    bool stored = false;
    uint64_t data = 0;
    Kind kind = Kind::File;
    bool encrypted = false;
    uint64_t size = 0;
    uint32_t dos_time = 0;
  };
  struct File {
    bool open = false;
    std::unique_ptr<EntryReader> straight;  // or:
    struct archive* reader = nullptr;
    std::size_t index = 0;  // the entry it reads
    std::string name;       // as opened
    bool failed = false;
    std::string fault;  // why it failed, where the open found it already
    bool ended = false;
  };

  ArchiveSource(std::unique_ptr<ByteSource> bytes, UnpackLimits limits)
      : bytes_(std::move(bytes)), limits_(std::move(limits)) {}
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;
  static std::unique_ptr<ArchiveSource> Listed(std::unique_ptr<ByteSource> bytes,
                                               const UnpackLimits& limits, std::string& error);
  struct archive* NewReader(std::string& error) const;
  bool ListEntries(std::string& error);
  void ListZipDirectory(std::vector<ZipEntry> zip);
  void OpenEntry(const Entry& entry, File& file);
  // Takes the file's read error as damage of the archive.
  int Damaged(File& file, std::string fault);
  // Lists by reading the archive through; false and why on damage.
  bool WalkEntries(bool zip_end_missing, bool may_unpack, std::string& error);
  bool WalkUnpacked(std::string& error);
  bool TakeFormat(struct archive* a, bool may_unpack, bool& straight);
  Entry WalkedEntry(struct archive* a, struct archive_entry* header, std::size_t index,
                    bool straight) const;
  void AddEntry(const std::string& path, Entry entry);
  void AddFolders(const std::string& key, const std::vector<std::string>& parts);
  // The reader on the entry: at its own header, or the archive read up to
  // it (on from the reader a closed file left, when that is before it, else
  // anew). Null and why when it cannot be.
  struct archive* ReaderAt(const Entry& entry, std::string& why);
  struct archive* ReaderAtHeader(uint64_t offset, std::string& why) const;
  struct archive* ReaderAtIndex(std::size_t index, std::string& why);

  std::unique_ptr<ByteSource> bytes_;
  UnpackLimits limits_;
  // The format whose entries are opened at their own headers (a ZIP with its
  // directory, an uncompressed TAR), or 0.
  int header_format_ = 0;
  std::map<std::string, Entry> entries_;  // by key; folders included
  std::vector<ZipEntry> zip_;             // by index, when listed from a ZIP's directory
  std::string last_parent_;               // the key of the folder of the entry added last
  std::vector<File> files_;
  // The reader of the file closed last, kept so that files opened in the
  // archive's order (as the search for an image inside does) cost one pass.
  struct archive* spare_ = nullptr;
  std::size_t spare_index_ = 0;
  // False where a reader read on from a closed file can read otherwise
  // than anew (a ZIP read through without its directory, a CAB).
  bool keep_readers_ = true;
  std::string damage_;  // Damage()
};

}  // namespace qvd
