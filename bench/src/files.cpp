// The benchmark inputs: the README files of each size, written once a run.
#include "files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

std::string TextFile::LineTag(size_t n) const {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%0*zu ", static_cast<int>(digits), n);
  return tag;
}

// The 2 is the CR LF: 100,000,000 bytes at width 75 give 100,000,000 / 77 = 1,298,701 lines,
// rounded down.
size_t LinesForSize(size_t bytes, size_t width) { return bytes / (width + 2); }

TextFile WriteTextFile(const std::string& path, size_t lines, size_t width, size_t digits) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  TextFile file{path, lines, width, digits, 0};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  chunk.reserve(1 << 20);
  // The fixed seed makes every run write the same letters; it must not be zero, since the shifts
  // and XORs below would then stay at zero.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t n = 1; n <= lines; ++n) {
    chunk += file.LineTag(n);
    // The tag already fills digits + 1 columns: width 78 with 3 digits leaves 74 letters.
    for (size_t i = digits + 1; i < width; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      chunk += letters[state % 52];
    }
    chunk += "\r\n";
    // Flushing 256 bytes early lets a further line of up to 256 bytes fit the reserved buffer.
    if (chunk.size() > (1 << 20) - 256) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      file.bytes += chunk.size();
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  file.bytes += chunk.size();
  return file;
}

bool MakeDisk(const std::string& dir, const TextFile& readme) {
  std::error_code error;
  fs::create_directories(dir, error);
  std::ofstream id(dir + "/DISKID.QVD", std::ios::binary | std::ios::trunc);
  id << "Disk 0006: Benchmark Disk\r\n"
     << "QVD BENCH\r\n"
     << "generated for one run\r\n"
     << "README.TXT\r\n"
     << "BENCH\r\n"
     << "NONE\r\n";
  // Closing flushes, so a failed write shows in id.good() below.
  id.close();
  const std::string target = dir + "/README.TXT";
  // A hard link cannot replace an existing name.
  fs::remove(target, error);
  fs::create_hard_link(readme.path, target, error);
  // Linking fails across file systems; the copy then overwrites error, so the result reflects the
  // copy.
  if (error) fs::copy_file(readme.path, target, error);
  return !error && id.good();
}

}  // namespace bench
