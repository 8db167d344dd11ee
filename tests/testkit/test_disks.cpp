// Disks for the tests: archives written with libarchive, images made with mkfs.fat and mcopy.
#include "test_disks.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qvd {

namespace fs = std::filesystem;

// Builds the disks that tests read, and holds the file, shell and text helpers for doing so.
// WriteArchive sends most formats through libarchive, but LZH is assembled byte by byte and CAB is
// left to the gcab tool. MakeImage drives the FAT tools through RunCommand, with Quote protecting
// the paths and names placed in each command line. Both builders take the same file list, in which
// a trailing slash marks a folder, and report failure as false. ReadWhole goes the other way,
// reading a file back through a DiskSource.
std::string Quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
      // quote added and the word reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  const int status = ::pclose(pipe);
  // The output is handed over even when the command fails, so a caller can look at what was
  // printed.
  if (output != nullptr) *output = text;
  return status == 0;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Works bit by bit, lowest bit first, from a start value of 0. No bytes give 0, and the single
// byte 0x01 gives 0xC0C1.
uint16_t Crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Lowest byte first: 300 in 2 bytes becomes 0x2C, 0x01.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// LZH with stored (-lh0-) members and level 0 headers: libarchive reads LZH
// but cannot write it.
bool WriteLzh(const std::string& path, const std::vector<TestFile>& files) {
  std::string out;
  for (const TestFile& file : files) {
    // Folder entries are left out; a folder shows up only as part of its files' names.
    if (!file.name.empty() && file.name.back() == '/') continue;
    std::string name = file.name;
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    std::string header = "-lh0-";
    // The packed and the original size are the same number, because stored members are not
    // compressed.
    PutLe(header, static_cast<uint32_t>(file.bytes.size()), 4);
    PutLe(header, static_cast<uint32_t>(file.bytes.size()), 4);
    PutLe(header, 0x5A210000, 4);  // a DOS time and date
    header += '\x20';
    // Header level 0. It is appended as a char, since a string literal holding just this byte
    // would add nothing.
    header += '\x00';
    header += static_cast<char>(name.size());
    header += name;
    PutLe(header, Crc16(file.bytes), 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // The size and checksum bytes cover what follows them, not themselves. The name A.TXT gives a
    // header of 22 + 5 = 27 bytes. The size has one byte, so a name may have at most 233
    // characters.
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header;
    out += file.bytes;
  }
  // A zero where the next header's size would stand marks the end of the archive.
  out += '\0';
  WriteFileBytes(path, out);
  return true;
}

// CAB through gcab, which takes the files from a folder.
bool WriteCab(const std::string& path, const std::vector<TestFile>& files) {
  const fs::path folder = fs::path(path).string() + ".files";
  fs::create_directories(folder);
  std::string names;
  for (const TestFile& file : files) {
    if (!file.name.empty() && file.name.back() == '/') continue;
    fs::create_directories((folder / file.name).parent_path());
    WriteFileBytes((folder / file.name).string(), file.bytes);
    // Names stay relative to the scratch folder, so the cabinet does not record where that folder
    // was.
    names += " " + Quote(file.name);
  }
  // The command changes directory first, so the archive path has to be absolute.
  const bool ok = RunCommand("cd " + Quote(folder.string()) + " && gcab -c -z " +
                             Quote(fs::absolute(path).string()) + names);
  // Runs whether or not gcab succeeded, so no scratch files remain beside the archive.
  fs::remove_all(folder);
  return ok;
}

bool SetFormat(struct archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip: return archive_write_set_format_zip(a) == ARCHIVE_OK;
    case ArchiveFormat::ZipStored:
      return archive_write_set_format_zip(a) == ARCHIVE_OK &&
             archive_write_set_options(a, "zip:compression=store") == ARCHIVE_OK;
    case ArchiveFormat::ZipEncrypted:
      return archive_write_set_format_zip(a) == ARCHIVE_OK &&
             archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
             archive_write_set_passphrase(a, "secret") == ARCHIVE_OK;
    case ArchiveFormat::SevenZip: return archive_write_set_format_7zip(a) == ARCHIVE_OK;
    case ArchiveFormat::TarGz:
      // ustar only lays out the members; the filter added after it does the compressing.
      return archive_write_set_format_ustar(a) == ARCHIVE_OK &&
             archive_write_add_filter_gzip(a) == ARCHIVE_OK;
    case ArchiveFormat::TarBz2:
      return archive_write_set_format_ustar(a) == ARCHIVE_OK &&
             archive_write_add_filter_bzip2(a) == ARCHIVE_OK;
    case ArchiveFormat::TarXz:
      return archive_write_set_format_ustar(a) == ARCHIVE_OK &&
             archive_write_add_filter_xz(a) == ARCHIVE_OK;
    case ArchiveFormat::Iso: return archive_write_set_format_iso9660(a) == ARCHIVE_OK;
    // Lzh and Cab end here, but WriteArchive has already sent them to their own writers.
    default: return false;
  }
}

}  // namespace

bool WriteArchive(const std::string& path, ArchiveFormat format,
                  const std::vector<TestFile>& files) {
  if (format == ArchiveFormat::Lzh) return WriteLzh(path, files);
  if (format == ArchiveFormat::Cab) return WriteCab(path, files);
  struct archive* a = archive_write_new();
  bool ok = SetFormat(a, format) && archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const TestFile& file : files) {
    if (!ok) break;
    struct archive_entry* entry = archive_entry_new();
    const bool folder = !file.name.empty() && file.name.back() == '/';
    archive_entry_set_pathname(entry, file.name.c_str());
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    archive_entry_set_size(entry, folder ? 0 : static_cast<la_int64_t>(file.bytes.size()));
    // A fixed time keeps the entries' dates the same from run to run.
    archive_entry_set_mtime(entry, 1700000000, 0);
    ok = archive_write_header(a, entry) == ARCHIVE_OK;
    if (ok && !folder && !file.bytes.empty()) {
      // A short write counts as a failure, because the header has already promised the full size.
      ok = archive_write_data(a, file.bytes.data(), file.bytes.size()) ==
           static_cast<la_ssize_t>(file.bytes.size());
    }
    archive_entry_free(entry);
  }
  // Closing writes out what the format keeps for the end, so its result counts too. It stands
  // before ok in the condition so that it runs even after an earlier failure.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

bool MakeImage(const std::string& path, int size_k, const std::vector<TestFile>& files,
               const std::string& options) {
  std::error_code ec;
  // mkfs.fat -C refuses to overwrite an existing file, so an image from an earlier run has to go
  // first.
  fs::remove(path, ec);
  // The options are not quoted, so one string can carry several switches.
  if (!RunCommand("mkfs.fat -C " + options + " " + Quote(path) + " " + std::to_string(size_k))) {
    return false;
  }
  const std::string source = path + ".file";
  for (const TestFile& file : files) {
    const bool folder = !file.name.empty() && file.name.back() == '/';
    // In mtools, :: means the image given with -i. The folder DOCS/ becomes ::DOCS. A folder must
    // be listed before the files in it, as mcopy does not create it.
    const std::string target =
        "::" + (folder ? file.name.substr(0, file.name.size() - 1) : file.name);
    if (folder) {
      if (!RunCommand("MTOOLS_SKIP_CHECK=1 mmd -i " + Quote(path) + " " + Quote(target)))
        return false;
      continue;
    }
    WriteFileBytes(source, file.bytes);
    if (!RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(path) + " " + Quote(source) + " " +
                    Quote(target))) {
      return false;
    }
  }
  fs::remove(source, ec);
  return true;
}

int ReadWhole(DiskSource& disk, std::string_view name, std::size_t block, std::string& bytes) {
  bytes.clear();
  int handle = -1;
  if (int code = disk.Open(name, handle); code != 0) return code;
  std::vector<uint8_t> buffer(block);
  int result = 0;
  while (true) {
    std::size_t got = 0;
    if (int code = disk.Read(handle, buffer.data(), block, got); code != 0) {
      result = code;
      break;
    }
    // Only an empty read ends the file; shorter ones are simply appended. So block must be above
    // 0.
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  // The file is closed after a read error too, but the read error is the one returned. Bytes read
  // before it stay in the result.
  const int closed = disk.Close(handle);
  return result != 0 ? result : closed;
}

std::string SampleText(std::size_t size, unsigned seed) {
  std::string text;
  text.reserve(size);
  // The text depends on size and seed alone, so a test can generate it again to compare. Unsigned
  // arithmetic wraps by definition.
  unsigned state = seed * 2654435761u + 1;
  std::size_t column = 0;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    const unsigned pick = (state >> 16) % 30;
    // A line breaks only after at least 61 characters, and then with a chance of 3 in 30 per step.
    if (column > 60 && pick < 3) {
      text += "\r\n";
      column = 0;
    } else {
      // Picks 0 to 4 give a space here, and 5 to 29 give b to z: 5 is 'a' + 1, 29 is 'a' + 25.
      text += pick < 5 ? ' ' : static_cast<char>('a' + pick - 4);
      ++column;
    }
  }
  // A final CR LF can overshoot by one byte; the cut makes the size exact and may leave a lone CR
  // at the end.
  text.resize(size);
  return text;
}

}  // namespace qvd
