// The check machine's answers: a ready printer that counts bytes and pages, keys
// from the checker's list, a display that is always in retrace.
#include "check/check_machine.h"

#include <algorithm>
#include <cstring>

#include "host/disk/dos_name.h"
#include "host/disk/folder_source.h"

namespace qvd {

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
  const std::string key = HeldFiles::Key(dos_name);
  if (const auto known = names_.find(key); known != names_.end()) return known->second;
  return names_[key] = LookUpName(dos_name);
}

std::string CheckMachine::LookUpName(std::string_view dos_name) {
  if (!listed_) {
    std::filesystem::path found;
    if (DosResolve(folder_, dos_name, found) != 0) return std::string(dos_name);
    return found.filename().string();
  }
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
  return files_.Open(dos_name, handle);
}

int CheckMachine::DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  return files_.Read(handle, buffer, want, got);
}

int CheckMachine::DosClose(int handle) { return files_.Close(handle); }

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
  sheets.Write(bytes, count);
  // Form feeds found with memchr, print looked for only on a page with none
  // yet: the manual's bytes pass here once each, and most are print.
  const uint8_t* const end = bytes + count;
  for (const uint8_t* at = bytes; at < end;) {
    const auto* feed = static_cast<const uint8_t*>(std::memchr(at, 0x0C, end - at));
    const uint8_t* const stop = feed != nullptr ? feed : end;
    page_inked = page_inked || std::any_of(at, stop, [](uint8_t c) { return c >= ' '; });
    if (feed == nullptr) break;
    printed_pages += page_inked;
    page_inked = false;
    at = feed + 1;
  }
  return 0;
}

}  // namespace qvd
