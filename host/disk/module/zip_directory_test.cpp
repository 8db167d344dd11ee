// Tests of entries reached without walking the archive: a ZIP's central
// directory against the archive reader's own walk of the same file, ZIPs
// with bytes before or after them, TAR entries opened at their headers, an
// ISO image's files read where they lie.
#include "host/disk/module/zip_directory.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "common/io_errors.h"
#include "host/disk/dos_time.h"
#include "host/disk/module/archive_source.h"
#include "test_disks.h"

namespace qvd {
namespace {

using Listed = std::tuple<std::string, ZipEntry::Type, uint64_t, uint32_t>;

// The entries as the archive reader walks them.
std::vector<Listed> Walked(const std::string& path) {
  std::vector<Listed> out;
  struct archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  EXPECT_EQ(archive_read_open_filename(a, path.c_str(), 10240), ARCHIVE_OK);
  struct archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    const auto type = archive_entry_filetype(e);
    out.emplace_back(archive_entry_pathname(e),
                     type == AE_IFREG   ? ZipEntry::Type::File
                     : type == AE_IFDIR ? ZipEntry::Type::Folder
                                        : ZipEntry::Type::Other,
                     type == AE_IFREG ? archive_entry_size(e) : 0, DosTime(archive_entry_mtime(e)));
  }
  archive_read_free(a);
  return out;
}

std::vector<Listed> FromDirectory(const std::string& path, ZipDirectory expected) {
  std::string error;
  auto bytes = OpenFileBytes(path, error);
  EXPECT_TRUE(bytes) << error;
  std::vector<ZipEntry> entries;
  EXPECT_EQ(ReadZipDirectory(*bytes, entries), expected);
  std::vector<Listed> out;
  for (const ZipEntry& z : entries) {
    out.emplace_back(z.name, z.type, z.type == ZipEntry::Type::File ? z.size : 0, z.dos_time);
  }
  return out;
}

// A folder of files as disks hold them: folders, an empty file, a larger
// one, a name with a space, a link.
std::string MakeFiles(DiskFolder& temp) {
  const std::string dir = temp.Path("files");
  EXPECT_TRUE(RunCommand("mkdir -p " + Quote(dir + "/DOCS/OLD") + " && cd " + Quote(dir) +
                         " && : >EMPTY.TXT && ln -s DISKID.QVD LINK"));
  WriteFileBytes(dir + "/DISKID.QVD", "x\r\n");
  WriteFileBytes(dir + "/DOCS/README.TXT", SampleText(70000, 3));
  WriteFileBytes(dir + "/DOCS/OLD/A B.TXT", SampleText(900, 4));
  EXPECT_TRUE(RunCommand("touch -d '1994-03-05 14:22:10' " + Quote(dir + "/DISKID.QVD")));
  return dir;
}

struct Maker {
  const char* label;
  const char* command;  // run in the folder of the files, OUT replaced
};

const Maker Makers[] = {
    {"zip", "zip -q -r -y OUT ."},
    {"zip_zip64", "zip -q -r -y -fz OUT ."},
    {"7z", "7z a -tzip -bd -bso0 OUT ."},
    {"bsdtar", "bsdtar --format zip -cf OUT ."},
};

void PrintTo(const Maker& maker, std::ostream* out) { *out << maker.label; }

class ZipDirectoryTest : public testing::TestWithParam<Maker> {};

TEST_P(ZipDirectoryTest, ListsWhatTheReadersWalkLists) {
  DiskFolder temp;
  const std::string dir = MakeFiles(temp);
  const std::string zip = temp.Path("out.zip");
  std::string command = GetParam().command;
  command.replace(command.find("OUT"), 3, Quote(zip));
  ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && " + command)) << command;
  const std::vector<Listed> walked = Walked(zip);
  ASSERT_GE(walked.size(), 6u);
  EXPECT_EQ(FromDirectory(zip, ZipDirectory::Read), walked);
}

INSTANTIATE_TEST_SUITE_P(Tools, ZipDirectoryTest, testing::ValuesIn(Makers),
                         [](const testing::TestParamInfo<Maker>& param_info) {
                           return std::string(param_info.param.label);
                         });

// Every file of the disk read back through the source, in an order unlike
// the archive's.
void ExpectFilesRead(const std::string& path, const std::string& dir) {
  std::string error;
  auto source = ArchiveSource::OpenFile(path, error);
  ASSERT_TRUE(source) << error;
  for (const char* name : {"DOCS/OLD/A B.TXT", "DISKID.QVD", "DOCS/README.TXT", "EMPTY.TXT"}) {
    std::string dos = name;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::string read;
    EXPECT_EQ(ReadWhole(*source, dos, 4096, read), IoOk) << name;
    EXPECT_EQ(read, ReadFileBytes(dir + "/" + name)) << name;
  }
}

TEST(ZipDirectoryTest, BytesBeforeAndAfterTheZip) {
  DiskFolder temp;
  const std::string dir = MakeFiles(temp);
  const std::string zip = temp.Path("plain.zip");
  ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && zip -q -r " + Quote(zip) + " ."));
  const std::string bytes = ReadFileBytes(zip);
  const std::string stub = "MZ" + std::string(5000, '\x90');
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      // A program that unpacks the ZIP after it, offsets as the ZIP alone had them.
      {"program before", stub + bytes},
      // A transfer's padding to a whole block.
      {"padding after", bytes + std::string(100, '\x1a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = temp.Path("case.zip");
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(FromDirectory(path, ZipDirectory::Read), FromDirectory(zip, ZipDirectory::Read));
    ExpectFilesRead(path, dir);
  }
  // The same program with offsets adjusted to the whole file.
  const std::string adjusted = temp.Path("adjusted.zip");
  WriteFileBytes(adjusted, stub + bytes);
  ASSERT_TRUE(RunCommand("zip -q -A " + Quote(adjusted)));
  ExpectFilesRead(adjusted, dir);
}

// A ZIP that stores another ZIP last, cut right after it: its last bytes
// are the inner ZIP's end, which must not be taken for its own.
TEST(ZipDirectoryTest, CutAfterAStoredZipIsNoZipOfItsOwn) {
  DiskFolder temp;
  const std::string dir = MakeFiles(temp);
  ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && zip -q -r INNER.ZIP DOCS && zip -q -0 " +
                         Quote(temp.Path("outer.zip")) + " DISKID.QVD INNER.ZIP"));
  const std::string outer = ReadFileBytes(temp.Path("outer.zip"));
  const std::string inner = ReadFileBytes(dir + "/INNER.ZIP");
  const std::size_t at = outer.find(inner);
  ASSERT_NE(at, std::string::npos);
  const std::string cut = temp.Path("cut.zip");
  WriteFileBytes(cut, outer.substr(0, at + inner.size()));
  EXPECT_TRUE(FromDirectory(cut, ZipDirectory::NoEnd).empty());
  std::string error;
  EXPECT_FALSE(ArchiveSource::OpenFile(cut, error));
  EXPECT_NE(error, "not an archive");
}

// A TAR's entries opened at their headers: long names (their own headers
// before the entry's), a hard link, in any order.
TEST(TarAtHeaderTest, EntriesReadTheirOwnBytes) {
  DiskFolder temp;
  const std::string dir = MakeFiles(temp);
  const std::string deep = "DOCS/" + std::string(120, 'L') + ".TXT";
  WriteFileBytes(dir + "/" + deep, SampleText(3000, 9));
  ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && ln DOCS/README.TXT HARD.TXT"));
  // The compressed one is unpacked into memory and read as the others.
  for (const char* options : {"--format pax -cf", "--format gnutar -cf", "--format pax -cJf"}) {
    SCOPED_TRACE(options);
    const std::string tar = temp.Path("out.tar");
    ASSERT_TRUE(RunCommand("cd " + Quote(dir) + " && bsdtar " + options + " " + Quote(tar) + " ."));
    ExpectFilesRead(tar, dir);
    std::string error;
    auto source = ArchiveSource::OpenFile(tar, error);
    ASSERT_TRUE(source) << error;
    for (const std::string& name : {std::string("HARD.TXT"), deep, std::string("DISKID.QVD")}) {
      std::string dos = name;
      std::replace(dos.begin(), dos.end(), '/', '\\');
      std::string read;
      EXPECT_EQ(ReadWhole(*source, dos, 1000, read), IoOk) << name;
      EXPECT_EQ(read, ReadFileBytes(dir + "/" + name)) << name;
    }
  }
}

// An ISO image's files are read where they lie, but one stored compressed
// (zisofs) through the archive reader.
TEST(IsoStraightTest, CompressedFilesAreUnpacked) {
  DiskFolder temp;
  const std::string dir = MakeFiles(temp);
  for (const char* filter : {"", "-set_filter_r --zisofs / -- "}) {
    SCOPED_TRACE(filter);
    const std::string iso = temp.Path("out.iso");
    std::remove(iso.c_str());
    ASSERT_TRUE(RunCommand("xorriso -outdev " + Quote(iso) + " -map " + Quote(dir) + " / " +
                           filter + "-commit >/dev/null 2>&1"));
    ExpectFilesRead(iso, dir);
  }
}

}  // namespace
}  // namespace qvd
