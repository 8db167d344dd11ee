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

// The bytes are held, and read from the disk, in blocks of this size, as
// large as the readers' own.
constexpr std::size_t BlockBytes = 64 * 1024;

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
  return files_.emplace(key, std::move(file)).first->second.open_error;
}

int HeldFiles::Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return RtFileNotOpen;
  Handle& h = found->second;
  File& file = *h.file;
  while (file.size < h.at + want && !file.ended) ReadOn(file);
  if (h.at < file.size) {
    got = std::min(want, file.size - h.at);
    for (std::size_t done = 0; done < got;) {
      const std::size_t at = h.at + done;
      const std::size_t part = std::min(got - done, BlockBytes - at % BlockBytes);
      std::memcpy(buffer + done, file.blocks[at / BlockBytes].get() + at % BlockBytes, part);
      done += part;
    }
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

// Reads on from the disk into the last block, a new one when it is full;
// at the ceiling, or at the end or a failed read, the file ends.
void HeldFiles::ReadOn(File& file) {
  if (file.size >= ceiling_) {
    // At the ceiling the file ends; one byte more tells whether it cut it.
    uint8_t more = 0;
    std::size_t extra = 0;
    file.past_ceiling = disk_.Read(file.source, &more, 1, extra) == IoOk && extra > 0;
    EndSource(file);
    return;
  }
  const std::size_t offset = file.size % BlockBytes;
  if (offset == 0) file.blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(BlockBytes));
  const std::size_t want = std::min(BlockBytes - offset, ceiling_ - file.size);
  std::size_t got = 0;
  const int code = disk_.Read(file.source, file.blocks.back().get() + offset, want, got);
  if (code != IoOk) got = 0;
  file.size += got;
  held_ += got;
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
    if (&file == &kept || file.users > 0 || file.size == 0) {
      ++it;
      continue;
    }
    EndSource(file);
    held_ -= file.size;
    it = files_.erase(it);
  }
}

}  // namespace qvd
