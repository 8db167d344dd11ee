// The check machine's answers: a ready printer that counts bytes and pages, keys
// from the checker's list, a display that is always in retrace.
#include "check/check_machine.h"

#include <algorithm>
#include <cctype>

#include "host/disk/folder_source.h"

namespace qvd {

namespace {

// Answers the program's disk, port, keyboard and printer calls without a terminal, so that a check
// can run the menu's code and then look at what it did. The constructors hand the disk to
// DiskMachine; listed_ stays null for a host folder, and that decides how NameOnDisk searches.
// DosOpen, DosRead and DosClose share a byte count per handle, which holds each file to
// read_ceiling.
bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

CheckMachine::CheckMachine(const std::filesystem::path& folder, std::size_t heap_limit)
    : DiskMachine(std::make_unique<FolderSource>(folder)),
      folder_(folder),
      heap_limit_(heap_limit) {
  ResetVideoState(*this, video_);
}

CheckMachine::CheckMachine(std::unique_ptr<ListedDisk> disk, std::size_t heap_limit)
    : DiskMachine(std::move(disk)),
      listed_(static_cast<ListedDisk*>(&this->disk())),
      heap_limit_(heap_limit) {
  ResetVideoState(*this, video_);
}

std::string CheckMachine::NameOnDisk(std::string_view dos_name) {
  if (!listed_) {
    std::filesystem::path found;
    if (DosResolve(folder_, dos_name, found) != 0) return std::string(dos_name);
    return found.filename().string();
  }
  // Cuts at the last slash of either kind: DOCS\READ.ME gives the folder DOCS and the name
  // READ.ME.
  const std::size_t cut = dos_name.find_last_of("\\/");
  const std::string_view folder = cut == std::string_view::npos ? "" : dos_name.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
  std::vector<DiskEntry> entries;
  if (listed_->List(folder, entries) == 0) {
    for (const DiskEntry& entry : entries) {
      if (SameDosName(entry.name, name)) return entry.name;
    }
  }
  return std::string(name);
}

int CheckMachine::DosOpen(std::string_view dos_name, int& handle) {
  const int code = disk().Open(dos_name, handle);
  if (code == 0) bytes_read_[handle] = 0;
  return code;
}

int CheckMachine::DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  const auto counted = bytes_read_.find(handle);
  if (counted == bytes_read_.end()) return disk().Read(handle, buffer, want, got);
  uint64_t& done = counted->second;
  if (done >= read_ceiling) {
    // At the ceiling the file ends for the program; one byte more tells
    // whether the ceiling cut it.
    uint8_t more = 0;
    std::size_t extra = 0;
    if (disk().Read(handle, &more, 1, extra) == 0 && extra > 0) ceiling_reached_ = true;
    return 0;
  }
  // Asks for no more than is left: with a ceiling of 100 and 90 bytes done, a request for 50
  // becomes one for 10.
  const int code = disk().Read(handle, buffer, std::min<uint64_t>(want, read_ceiling - done), got);
  done += got;
  return code;
}

int CheckMachine::DosClose(int handle) {
  bytes_read_.erase(handle);
  return disk().Close(handle);
}

uint8_t CheckMachine::ReadPort(uint16_t port) {
  if (port != DisplayStatusPort) return 0xFF;
  // Alternates display time and retrace, so a wait for either ends at once.
  retrace_ = !retrace_;
  return retrace_ ? 0x09 : 0x00;
}

PcKey CheckMachine::ReadKey() {
  if (keys.empty()) throw KeysRanOut{};
  const PcKey key = keys.front();
  keys.pop_front();
  return key;
}

void CheckMachine::PrinterBios(Regs& r) {
  if (r.ah() == 0x02) r.set_ah(0x90);
}

int CheckMachine::PrinterWrite(const uint8_t* bytes, std::size_t count) {
  printed_bytes += count;
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == 0x0C) {
      // The bool adds 0 or 1, so "AB" and two form feeds count one page. A last page with no form
      // feed stays in page_inked for the caller to add.
      printed_pages += page_inked;
      page_inked = false;
    } else if (bytes[i] >= ' ') {
      page_inked = true;
    }
  }
  return 0;
}

}  // namespace qvd
