// Disks for the tests: archives written with libarchive, images made with mkfs.fat and mcopy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk_folder.h"
#include "pc/disk_source.h"

namespace qvd {

// A file of a test disk; a name ending in "/" is a folder.
struct TestFile {
  std::string name;
  std::string bytes;
};

enum class ArchiveFormat {
  Zip,
  ZipStored,
  ZipEncrypted,
  SevenZip,
  TarGz,
  TarBz2,
  TarXz,
  Iso,
  Lzh,
  Cab
};

// Writes the files as an archive at `path`; false when the writer refuses.
bool WriteArchive(const std::string& path, ArchiveFormat format,
                  const std::vector<TestFile>& files);

// Makes a FAT image of `size_k` KiB with mkfs.fat (with `options` added) and
// copies the files in with mmd and mcopy.
bool MakeImage(const std::string& path, int size_k, const std::vector<TestFile>& files,
               const std::string& options = "");

// Runs a shell command; its standard output, and whether it exited with 0.
bool RunCommand(const std::string& command, std::string* output = nullptr);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Opens, reads in blocks of `block` bytes and closes a file of a disk: the
// first error code (Open's, Read's or Close's) or 0, and the bytes read.
int ReadWhole(DiskSource& disk, std::string_view name, std::size_t block, std::string& bytes);

// Text of `size` bytes that does not compress to nothing, in CR LF lines.
std::string SampleText(std::size_t size, unsigned seed);

// Shell quoting of one word.
std::string Quote(std::string_view word);

}  // namespace qvd
