// Tests of archives as disks: failing entries, encrypted entries, hostile names, streaming.
#include "host/disk/module/archive_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <ostream>

#include "common/io_errors.h"
#include "test_disks.h"

namespace qvd {
namespace {

// Tests drive an ArchiveSource the way a caller would: each builds an archive in a DiskFolder or
// takes a seed file, opens it through the local Open helper, then reads entries and compares
// result codes and bytes. ReadWhole covers a read from open to close; tests that care about
// handles or block counts call Open, Read and Close themselves. WriteTar exists beside
// WriteArchive because some tests need raw names and entry types. Several tests share this text,
// long enough to need four blocks of 65536.
const std::string Readme = SampleText(200000, 7);

// Uses EXPECT since a function returning a value cannot hold a fatal ASSERT. A failed open
// therefore returns null, and every caller must check the pointer before using it.
std::unique_ptr<ArchiveSource> Open(const std::string& path) {
  std::string error;
  std::unique_ptr<ArchiveSource> source = ArchiveSource::OpenFile(path, error);
  EXPECT_TRUE(source) << error;
  return source;
}

TEST(ArchiveSourceTest, CrcErrorFailsTheRead) {
  DiskFolder temp;
  const std::string zip = temp.Path("crc.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::ZipStored,
                           {{"DISKID.QVD", "x\r\n"}, {"README.TXT", Readme}}));
  std::string bytes = ReadFileBytes(zip);
  // Works only because the entry is stored: its text lies in the file as it is, so 64 bytes of it
  // can be searched for. Deflated, they would not be found.
  const std::size_t at = bytes.find(Readme.substr(100000, 64));
  ASSERT_NE(at, std::string::npos);
  // Flipping one bit surely changes the byte and keeps every length, so only the CRC can tell.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  WriteFileBytes(zip, bytes);
  auto source = Open(zip);
  ASSERT_TRUE(source);
  std::string read;
  EXPECT_EQ(ReadWhole(*source, "README.TXT", 65536, read), RtDiskReadError);
  // The damage belongs to one entry; its neighbour in the same archive still reads.
  EXPECT_EQ(ReadWhole(*source, "DISKID.QVD", 65536, read), IoOk);
  // A reader that takes the size it was told in one read, and no more, is
  // told too.
  int handle = 0;
  ASSERT_EQ(source->Open("README.TXT", handle), IoOk);
  std::string whole(Readme.size(), '\0');
  std::size_t got = 0;
  EXPECT_EQ(source->Read(handle, reinterpret_cast<uint8_t*>(whole.data()), whole.size(), got),
            RtDiskReadError);
  // A failed read leaves the handle open, and it must still be closed.
  EXPECT_EQ(source->Close(handle), IoOk);
}

TEST(ArchiveSourceTest, EncryptedEntryIsAccessDenied) {
  DiskFolder temp;
  const std::string zip = temp.Path("secret.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::ZipEncrypted, {{"README.TXT", Readme}}));
  auto source = Open(zip);
  ASSERT_TRUE(source);
  int handle = 0;
  // The archive itself opens; the refusal comes when the entry is opened, before any read.
  EXPECT_EQ(source->Open("README.TXT", handle), DosAccessDenied);
}

// Entries written as a hostile archive would name them.
bool WriteTar(const std::string& path, const std::vector<std::pair<std::string, int>>& entries) {
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const auto& [name, type] : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, static_cast<unsigned>(type));
    archive_entry_set_perm(e, 0644);
    // A regular file holds its own name as its content, so a read shows which entry a path really
    // reached.
    const std::string data = type == AE_IFREG ? name : "";
    if (type == AE_IFLNK) archive_entry_set_symlink(e, "/etc/passwd");
    // The size goes into the tar header, which is written ahead of the data, so it has to be set
    // first.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    // Once one step fails, `ok` skips later writes, while the loop still frees each entry.
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    if (!data.empty())
      ok = ok &&
           archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
    archive_entry_free(e);
  }
  // The close stands before `&& ok` so that it runs even after a failure.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

TEST(ArchiveSourceTest, HostileNamesStayInsideTheArchive) {
  DiskFolder temp;
  const std::string tar = temp.Path("names.tar");
  ASSERT_TRUE(WriteTar(tar, {{"../../etc/passwd", AE_IFREG},
                             {"/abs/readme.txt", AE_IFREG},
                             {"C:/win/x.txt", AE_IFREG},
                             {"LINK.TXT", AE_IFLNK},
                             {"FIFO", AE_IFIFO}}));
  auto source = Open(tar);
  ASSERT_TRUE(source);
  std::string read;
  // The leading ".." parts are dropped, so "../../etc/passwd" is found as etc\passwd below the
  // archive's root.
  EXPECT_EQ(ReadWhole(*source, "\\etc\\passwd", 100, read), IoOk);
  EXPECT_EQ(read, "../../etc/passwd");
  // The asked path is treated alike: ".." at the root stays there, and case does not matter.
  EXPECT_EQ(ReadWhole(*source, "..\\ABS\\README.TXT", 100, read), IoOk);
  EXPECT_EQ(read, "/abs/readme.txt");
  int handle = 0;
  // The entry named with a drive is left out altogether, so there is no folder WIN and the path,
  // not the file, is what is missing.
  EXPECT_EQ(source->Open("WIN\\X.TXT", handle), DosPathNotFound);
  // Links and FIFOs are listed but cannot be opened, so a link is never followed.
  EXPECT_EQ(source->Open("LINK.TXT", handle), DosAccessDenied);
  EXPECT_EQ(source->Open("FIFO", handle), DosAccessDenied);
  std::vector<DiskEntry> root;
  ASSERT_EQ(source->List("", root), IoOk);
  std::vector<std::string> names;
  for (const DiskEntry& e : root) names.push_back(e.name);
  // Folders come from the entries' paths, as no entry here is a folder. The order ignores case:
  // "etc" stands before "FIFO".
  EXPECT_EQ(names, (std::vector<std::string>{"abs", "etc", "FIFO", "LINK.TXT"}));
}

// A folder's listing passes over what lies deeper, whatever sorts beside
// the folder's name ("[" before the "\\" between parts, "^" after).
TEST(ArchiveSourceTest, ListsEachFolderAlone) {
  DiskFolder temp;
  const std::string tar = temp.Path("tree.tar");
  ASSERT_TRUE(WriteTar(tar, {{"A/X/Y.TXT", AE_IFREG},
                             {"A[B.TXT", AE_IFREG},
                             {"A/Z.TXT", AE_IFREG},
                             {"A^B.TXT", AE_IFREG},
                             {"A/X/W/V.TXT", AE_IFREG}}));
  auto source = Open(tar);
  ASSERT_TRUE(source);
  auto names = [&](const std::string& folder) {
    std::vector<DiskEntry> entries;
    EXPECT_EQ(source->List(folder, entries), IoOk) << folder;
    std::vector<std::string> out;
    // The backslash marks folders, so a file and a folder of the same name would compare as
    // different.
    for (const DiskEntry& e : entries) out.push_back(e.name + (e.folder ? "\\" : ""));
    return out;
  };
  EXPECT_EQ(names(""), (std::vector<std::string>{"A\\", "A[B.TXT", "A^B.TXT"}));
  EXPECT_EQ(names("A"), (std::vector<std::string>{"X\\", "Z.TXT"}));
  // V.TXT lies one level deeper and shows only as its folder W, once.
  EXPECT_EQ(names("a\\x"), (std::vector<std::string>{"W\\", "Y.TXT"}));
}

TEST(ArchiveSourceTest, ReadsInTheCallersBlocksWithoutShortCounts) {
  DiskFolder temp;
  const std::string zip = temp.Path("blocks.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::Zip, {{"README.TXT", Readme}}));
  auto source = Open(zip);
  ASSERT_TRUE(source);
  int handle = 0;
  ASSERT_EQ(source->Open("README.TXT", handle), IoOk);
  std::vector<uint8_t> block(65536);
  std::vector<std::size_t> counts;
  std::size_t got = 0;
  do {
    // A fatal check, so a failing read ends the loop instead of repeating it.
    ASSERT_EQ(source->Read(handle, block.data(), block.size(), got), IoOk);
    counts.push_back(got);
  } while (got != 0);
  // Each read fills the block until the bytes run out: three full blocks, then 200000 - 196608 =
  // 3392, then 0 for the end. A short count before the last bytes would break this.
  EXPECT_EQ(counts, (std::vector<std::size_t>{65536, 65536, 65536, 200000 - 3 * 65536, 0}));
  EXPECT_EQ(source->Close(handle), IoOk);
  // A closed handle is refused, not closed twice.
  EXPECT_EQ(source->Close(handle), RtFileNotOpen);
}

TEST(ArchiveSourceTest, OpenFilesAreBounded) {
  DiskFolder temp;
  const std::string zip = temp.Path("many.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::Zip, {{"README.TXT", "x"}}));
  auto source = Open(zip);
  ASSERT_TRUE(source);
  std::vector<int> handles(8);
  // Opening the same entry eight times shows that the limit counts handles, not different files.
  for (int& h : handles) ASSERT_EQ(source->Open("README.TXT", h), IoOk);
  int extra = 0;
  EXPECT_EQ(source->Open("README.TXT", extra), DosTooManyOpenFiles);
  ASSERT_EQ(source->Close(handles[3]), IoOk);
  EXPECT_EQ(source->Open("README.TXT", extra), IoOk);
  // Seven handles are still open, so the new one must take the number just freed.
  EXPECT_EQ(extra, handles[3]);
}

TEST(ArchiveSourceTest, FilesOpenedInAnyOrderReadTheirOwnBytes) {
  // A file read partly, then the next ones: the reader kept from one closed
  // goes on to a later one, never back to an earlier one.
  DiskFolder temp;
  std::vector<TestFile> files;
  // Sizes run from 3000 to 8500 and each file has its own seed, so bytes from a wrong entry cannot
  // match.
  for (int i = 0; i < 12; ++i)
    files.push_back({"F" + std::to_string(i) + ".TXT", SampleText(3000 + 500 * i, i)});
  for (ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::Iso, ArchiveFormat::TarGz}) {
    // The name has no ending and serves all three formats in turn, so the format has to be told
    // from the content.
    const std::string path = temp.Path("order");
    ASSERT_TRUE(WriteArchive(path, format, files));
    auto source = Open(path);
    ASSERT_TRUE(source);
    // The order goes forward, skips, goes back (6 to 2), repeats 11 and returns to the first file,
    // so both reading on and starting anew are needed.
    for (int i : {0, 1, 5, 6, 2, 11, 11, 3, 0, 10}) {
      std::string bytes;
      // For file 5, blocks of 100 bytes turn its 5500 bytes into 55 reads with data.
      EXPECT_EQ(ReadWhole(*source, files[i].name, i == 5 ? 100 : 4096, bytes), IoOk);
      EXPECT_EQ(bytes, files[i].bytes) << i;
      int handle = 0;  // and one only begun
      ASSERT_EQ(source->Open(files[i].name, handle), IoOk);
      uint8_t first[10];
      std::size_t got = 0;
      EXPECT_EQ(source->Read(handle, first, sizeof first, got), IoOk);
      // Closed after 10 bytes, which leaves the entry's reader partway when the next file is
      // opened.
      EXPECT_EQ(source->Close(handle), IoOk);
    }
  }
}

// What reading an entry through gives: the code, the bytes before it, and
// the damage said of a read that failed.
struct Reading {
  int code;
  std::string bytes;
  std::string damage;
  // Lets EXPECT_EQ compare code, bytes and damage at once.
  bool operator==(const Reading&) const = default;
};
// GoogleTest finds this by the argument's namespace. It prints the byte count rather than the
// bytes, which may be long and binary.
void PrintTo(const Reading& r, std::ostream* out) {
  *out << r.code << ", " << r.bytes.size() << " bytes, \"" << r.damage << "\"";
}
Reading ReadingOf(ArchiveSource& source, const std::string& name) {
  std::string bytes;
  const int code = ReadWhole(source, name, 65536, bytes);
  // Damage is asked for only after a read error, so text from an earlier failure cannot enter a
  // good reading.
  return {code, bytes, code == RtDiskReadError ? source.Damage() : ""};
}

TEST(ArchiveSourceTest, DamagedCabReadsTheSameInAnyOrder) {
  // Found by the fuzz target: its second entry failed when read after the
  // first and read whole when read anew.
  for (const char* seed : {"damaged-cab-read-on-differs", "damaged-cab-read-on-differs-2"}) {
    SCOPED_TRACE(seed);
    const std::string path = std::string(QVD_ARCHIVE_SEEDS) + "/" + seed;
    auto listed = Open(path);
    ASSERT_TRUE(listed);
    std::vector<DiskEntry> entries;
    ASSERT_EQ(listed->List("", entries), IoOk);
    // Fatal, since the orders below are meant for two entries: forward reads 0 then 1, backward 1
    // then 0.
    ASSERT_EQ(entries.size(), 2u);
    for (const DiskEntry& entry : entries) {
      auto alone = Open(path);
      ASSERT_TRUE(alone);
      // The reading from a fresh source is the measure; all later ones must equal it, even when it
      // is a failure.
      const auto first = ReadingOf(*alone, entry.name);
      EXPECT_EQ(ReadingOf(*alone, entry.name), first);
      for (bool forward : {true, false}) {
        auto after_others = Open(path);
        ASSERT_TRUE(after_others);
        for (std::size_t i = 0; i < entries.size(); ++i) {
          const DiskEntry& other = entries[forward ? i : entries.size() - 1 - i];
          // Every entry is read, though only one is compared, because the reads before it are what
          // might change its result.
          const auto reading = ReadingOf(*after_others, other.name);
          if (other.name == entry.name) {
            EXPECT_EQ(reading, first) << forward;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvd
