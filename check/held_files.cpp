// The files a check reads, held as they are read.
#include "check/held_files.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/io_errors.h"
#include "host/disk/dos_name.h"

namespace qvd {

namespace {

// Reads from the disk go in blocks at least this large, as the readers' own.
constexpr std::size_t ReadBlock = 64 * 1024;

}  // namespace

HeldFiles::~HeldFiles() {
  for (auto& [key, file] : files_) EndSource(file);
}

std::string HeldFiles::Key(std::string_view dos_name) {
  std::vector<std::string> parts;
  // A name DOS would refuse is kept apart, as written, so that it is refused
  // again by the disk itself, with its own error.
  if (SplitDosName(dos_name, parts) != IoOk) return "?" + std::string(dos_name);
  return DosKey(parts);
}

int HeldFiles::Open(std::string_view dos_name, int& handle) {
  const std::string key = Key(dos_name);
  auto found = files_.find(key);
  if (found == files_.end()) {
    found = files_.emplace(key, File{}).first;
    File& file = found->second;
    file.open_error = disk_.Open(dos_name, file.source);
    if (file.open_error != IoOk) file.source = -1;
  } else if (File& file = found->second;
             file.open_error == IoOk && !file.ended && file.source < 0) {
    // Looked at by OpenError only: nothing of it was read yet.
    file.open_error = disk_.Open(dos_name, file.source);
    if (file.open_error != IoOk) file.source = -1;
  }
  File& file = found->second;
  if (file.open_error != IoOk) return file.open_error;
  handle = next_handle_++;
  handles_[handle] = Handle{&file, 0};
  ++file.users;
  return IoOk;
}

int HeldFiles::OpenError(std::string_view dos_name) {
  const std::string key = Key(dos_name);
  if (const auto found = files_.find(key); found != files_.end()) return found->second.open_error;
  File file;
  int source = -1;
  file.open_error = disk_.Open(dos_name, source);
  if (file.open_error == IoOk) disk_.Close(source);
  return files_.emplace(key, file).first->second.open_error;
}

int HeldFiles::Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return RtFileNotOpen;
  Handle& h = found->second;
  File& file = *h.file;
  while (file.bytes.size() < h.at + want && !file.ended) ReadOn(file, h.at + want);
  if (h.at < file.bytes.size()) {
    got = std::min(want, file.bytes.size() - h.at);
    std::memcpy(buffer, file.bytes.data() + h.at, got);
    h.at += got;
    return IoOk;
  }
  if (file.past_ceiling) ceiling_reached_ = true;
  return file.read_error;
}

int HeldFiles::Close(int handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return RtFileNotOpen;
  File& file = *found->second.file;
  handles_.erase(found);
  --file.users;
  return file.ended ? file.close_error : IoOk;
}

bool HeldFiles::TakeCeilingReached() { return std::exchange(ceiling_reached_, false); }

// Reads on from the disk until `need` bytes are held or the file ends.
void HeldFiles::ReadOn(File& file, std::size_t need) {
  if (file.bytes.size() >= ceiling_) {
    // At the ceiling the file ends; one byte more tells whether it cut it.
    uint8_t more = 0;
    std::size_t extra = 0;
    file.past_ceiling = disk_.Read(file.source, &more, 1, extra) == IoOk && extra > 0;
    EndSource(file);
    return;
  }
  const std::size_t had = file.bytes.size();
  const std::size_t want = std::min(std::max(need - had, ReadBlock), ceiling_ - had);
  file.bytes.resize(had + want);
  std::size_t got = 0;
  const int code =
      disk_.Read(file.source, reinterpret_cast<uint8_t*>(file.bytes.data() + had), want, got);
  file.bytes.resize(had + (code == IoOk ? got : 0));
  held_ += file.bytes.size() - had;
  if (code != IoOk) file.read_error = code;
  if (code != IoOk || got == 0) EndSource(file);
  if (held_ > ceiling_) LetGoOfOthers(file);
}

void HeldFiles::EndSource(File& file) {
  file.ended = true;
  if (file.source < 0) return;
  file.close_error = disk_.Close(file.source);
  file.source = -1;
}

// Lets go of files no handle holds, other than `kept`, until the bytes held
// are within the ceiling again; one opened again later is read anew.
void HeldFiles::LetGoOfOthers(const File& kept) {
  for (auto it = files_.begin(); it != files_.end() && held_ > ceiling_;) {
    File& file = it->second;
    if (&file == &kept || file.users > 0 || file.bytes.empty()) {
      ++it;
      continue;
    }
    EndSource(file);
    held_ -= file.bytes.size();
    it = files_.erase(it);
  }
}

}  // namespace qvd
