// A CAB's data blocks checked against their checksums.
#include "host/disk/module/cab_check.h"

#include <cstdint>
#include <vector>

#include "host/disk/module/little_endian.h"

namespace qvd {

namespace {

constexpr std::size_t HeaderSize = 36;  // the cabinet's, without reserved fields
constexpr std::size_t FolderSize = 8;
constexpr std::size_t BlockHeaderSize = 8;

// The cabinet checksum: the bytes' 32-bit words XORed into `sum`, the last
// one to three bytes as one word of them, first byte highest.
uint32_t Checksum(const uint8_t* p, std::size_t size, uint32_t sum) {
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) sum ^= Le32(p + i);
  uint32_t tail = 0;
  for (; i < size; ++i) tail = tail << 8 | p[i];
  return sum ^ tail;
}

// The blocks of one folder, from `at`.
bool FolderIntact(ByteSource& bytes, int folder, uint64_t at, int blocks, std::string& error) {
  std::vector<uint8_t> data;
  for (int n = 0; n < blocks; ++n) {
    uint8_t head[BlockHeaderSize];
    const std::string block =
        "data block " + std::to_string(n) + " of folder " + std::to_string(folder);
    if (!ReadExactly(bytes, at, head, sizeof head)) {
      error = "the CAB is cut short in " + block;
      return false;
    }
    data.resize(Le16(head + 4));
    if (!ReadExactly(bytes, at + sizeof head, data.data(), data.size())) {
      error = "the CAB is cut short in " + block;
      return false;
    }
    const uint32_t stated = Le32(head);
    if (stated != 0 && Checksum(head + 4, 4, Checksum(data.data(), data.size(), 0)) != stated) {
      error = block + " fails its checksum";
      return false;
    }
    at += sizeof head + data.size();
  }
  return true;
}

}  // namespace

bool CabBlocksIntact(ByteSource& bytes, std::string& error) {
  uint8_t header[HeaderSize];
  if (!ReadExactly(bytes, 0, header, sizeof header)) return true;
  if (Le16(header + 30) != 0) return true;  // flags: reserved fields, a set, or unknown
  const int folders = Le16(header + 26);
  for (int f = 0; f < folders; ++f) {
    uint8_t folder[FolderSize];
    if (!ReadExactly(bytes, HeaderSize + f * FolderSize, folder, sizeof folder)) {
      error = "the CAB is cut short: its folder " + std::to_string(f) + " is not there";
      return false;
    }
    if (!FolderIntact(bytes, f, Le32(folder), Le16(folder + 4), error)) return false;
  }
  return true;
}

}  // namespace qvd
