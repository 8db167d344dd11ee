// Tests of opening a DISK: every kind of container and layout, and what is not a disk.
#include "host/disk/disk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "common/io_errors.h"
#include "host/disk/folder_source.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

// OpenDisk with the archive module linked in: the disk, and its kind and
// error where asked.
std::unique_ptr<ListedDisk> OpenLinked(const std::string& path, std::string& error,
                                       DiskKind* kind = nullptr) {
  // The linked-in module stands where a caller would pass its own getter, so these tests open
  // archives without loading a module at run time.
  OpenedDisk opened = OpenDisk(path, LinkedArchiveModule);
  // The error is copied on success too, so a message left in the caller's string by an earlier
  // call doesn't survive a good open.
  error = opened.error;
  if (kind != nullptr) *kind = opened.kind;
  // The move is written out because a member of a local is not moved on return by itself, and a
  // unique_ptr cannot be copied.
  return std::move(opened.disk);
}

// How a case's disk is made: an archive of its files, or a floppy image of
// them, alone or inside a ZIP.
enum class Made { Archive, Image, ImageInZip };

struct DiskCase {
  const char* label;
  bool in_folder;  // the disk's files inside one top-level folder
  Made made;
  ArchiveFormat format;  // an archive's
  int image_k;           // an image's size in KiB
};

DiskCase Archive(const char* label, ArchiveFormat format, bool in_folder) {
  return {label, in_folder, Made::Archive, format, 0};
}
DiskCase Image(const char* label, int size_k, bool in_folder) {
  return {label, in_folder, Made::Image, ArchiveFormat::Zip, size_k};
}
DiskCase ImageInZip(const char* label, bool in_folder) {
  return {label, in_folder, Made::ImageInZip, ArchiveFormat::Zip, 360};
}

// Compared byte for byte after every kind of read, so the CR LF pairs must come through the
// containers unchanged.
const std::string DiskId =
    "Disk 2041: TIDEWATCH\r\nAstronomy\r\nShareware\r\nREADME.TXT\r\nTIDEWATCH\r\nDOCS\\MANUAL.DOC\r\n";

// Folders come before the files in them, and a name ending in a slash stands for a folder. Without
// the top folder README.TXT is at index 1 and DOCS/MANUAL.DOC at index 3; with it, "TIDES/" comes
// first and moves each index up by one.
std::vector<TestFile> DiskFiles(bool in_folder) {
  const std::string at = in_folder ? "TIDES/" : "";
  std::vector<TestFile> files;
  if (in_folder) files.push_back({at, ""});
  files.push_back({at + "DISKID.QVD", DiskId});
  // 150000 bytes are more than two reads of 65536, so the file cannot come back whole from a
  // single read of that size.
  files.push_back({at + "README.TXT", SampleText(150000, 1)});
  files.push_back({at + "DOCS/", ""});
  files.push_back({at + "DOCS/MANUAL.DOC", SampleText(5000, 2)});
  return files;
}

bool MakeDisk(const DiskFolder& temp, const DiskCase& c, std::string& path, DiskKind& kind) {
  const std::vector<TestFile> files = DiskFiles(c.in_folder);
  path = temp.Path("DISK");
  kind = DiskKind::Archive;
  switch (c.made) {
    case Made::Archive: return WriteArchive(path, c.format, files);
    case Made::Image: kind = DiskKind::Image; return MakeImage(path, c.image_k, files);
    case Made::ImageInZip: {
      kind = DiskKind::ImageInArchive;
      const std::string image = temp.Path("disk.img");
      if (!MakeImage(image, c.image_k, files)) return false;
      return WriteArchive(
          path, ArchiveFormat::Zip,
          {{"FILE_ID.DIZ", "Tide tables\r\n"}, {"TIDES.IMG", ReadFileBytes(image)}});
    }
  }
  return false;
}

class DiskFormatTest : public testing::TestWithParam<DiskCase> {};

// Runs once for each row. The same names must work in every container, whether the files lie at
// its root or in TIDES.
TEST_P(DiskFormatTest, ReadsTheDiskByDosNames) {
  DiskFolder temp;
  std::string path;
  DiskKind expected = DiskKind::None;
  ASSERT_TRUE(MakeDisk(temp, GetParam(), path, expected));
  std::string error;
  DiskKind kind = DiskKind::None;
  std::unique_ptr<ListedDisk> disk = OpenLinked(path, error, &kind);
  ASSERT_TRUE(disk) << error;
  EXPECT_EQ(kind, expected);
  // Always the layout without the folder: a disk inside TIDES is rooted there, so its names carry
  // no TIDES prefix and the indexes 1 and 3 hold for both layouts.
  const std::vector<TestFile> files = DiskFiles(false);

  std::string bytes;
  EXPECT_EQ(ReadWhole(*disk, "DISKID.QVD", 65536, bytes), IoOk);
  EXPECT_EQ(bytes, DiskId);
  EXPECT_EQ(ReadWhole(*disk, "readme.txt", 65536, bytes), IoOk);
  EXPECT_EQ(bytes, files[1].bytes);
  // The drive, the leading backslash, the mixed case and the trailing space must all fall away,
  // leaving README.TXT. The size of 1000 does not limit the result: all 150000 bytes are still
  // expected.
  EXPECT_EQ(ReadWhole(*disk, "A:\\ReadMe.Txt ", 1000, bytes), IoOk);
  EXPECT_EQ(bytes, files[1].bytes);
  EXPECT_EQ(ReadWhole(*disk, "docs/manual.doc", 4096, bytes), IoOk);
  EXPECT_EQ(bytes, files[3].bytes);
  // The root bounds every name: ".." and "\" stay on the disk.
  EXPECT_EQ(ReadWhole(*disk, "..\\..\\DOCS\\..\\DISKID.QVD", 512, bytes), IoOk);
  EXPECT_EQ(bytes, DiskId);

  // Each way to fail has its own DOS error: a missing last part is file not found, a missing
  // folder or a file used as a folder is path not found, and a folder opened as a file is access
  // denied. Drive C is path not found even though the file exists, since only A and B name the
  // disk.
  int handle = 0;
  EXPECT_EQ(disk->Open("NOSUCH.TXT", handle), DosFileNotFound);
  EXPECT_EQ(disk->Open("NODIR\\README.TXT", handle), DosPathNotFound);
  EXPECT_EQ(disk->Open("README.TXT\\X", handle), DosPathNotFound);
  EXPECT_EQ(disk->Open("DOCS", handle), DosAccessDenied);
  EXPECT_EQ(disk->Open("C:\\README.TXT", handle), DosPathNotFound);
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskFormatTest,
                         testing::Values(Archive("ZipRoot", ArchiveFormat::Zip, false),
                                         Archive("ZipFolder", ArchiveFormat::Zip, true),
                                         Archive("SevenZipRoot", ArchiveFormat::SevenZip, false),
                                         Archive("SevenZipFolder", ArchiveFormat::SevenZip, true),
                                         Archive("TarGzRoot", ArchiveFormat::TarGz, false),
                                         Archive("TarGzFolder", ArchiveFormat::TarGz, true),
                                         Archive("TarBz2Folder", ArchiveFormat::TarBz2, true),
                                         Archive("TarXzRoot", ArchiveFormat::TarXz, false),
                                         Archive("IsoRoot", ArchiveFormat::Iso, false),
                                         Archive("IsoFolder", ArchiveFormat::Iso, true),
                                         Archive("LzhRoot", ArchiveFormat::Lzh, false),
                                         Archive("LzhFolder", ArchiveFormat::Lzh, true),
                                         Archive("CabRoot", ArchiveFormat::Cab, false),
                                         Archive("CabFolder", ArchiveFormat::Cab, true),
                                         Image("Image360Root", 360, false),
                                         Image("Image360Folder", 360, true),
                                         Image("Image1440Root", 1440, false),
                                         ImageInZip("ImageInZipRoot", false),
                                         ImageInZip("ImageInZipFolder", true)),
                         [](const testing::TestParamInfo<DiskCase>& param_info) {
                           return std::string(param_info.param.label);
                         });

// A folder gives a null disk with no error, so a caller must look at the kind before it takes null
// for a failure.
TEST(OpenDiskTest, FolderIsLeftToTheCaller) {
  DiskFolder temp;
  std::string error = "x";
  DiskKind kind = DiskKind::None;
  EXPECT_FALSE(OpenLinked(temp.Path(""), error, &kind));
  EXPECT_EQ(kind, DiskKind::Folder);
  EXPECT_EQ(error, "");
}

// A DISK argument as the DOS file calls read it: the folder's files through
// the folder source, the archive's in place, and no source for what is no disk.
TEST(OpenDiskSourceTest, FolderArchiveAndNoDisk) {
  // The folder has DISKID.QVD at its root and the ZIP has it inside TIDES, yet the same bare name
  // must open both.
  DiskFolder temp;
  const std::string folder = temp.Path("TIDES");
  std::filesystem::create_directory(folder);
  WriteFileBytes(folder + "/DISKID.QVD", DiskId);
  const std::string zip = temp.Path("tides.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::Zip, DiskFiles(true)));
  for (const auto& [path, expected] :
       {std::pair{folder, DiskKind::Folder}, std::pair{zip, DiskKind::Archive}}) {
    std::string error;
    DiskKind kind = DiskKind::None;
    std::unique_ptr<DiskSource> disk = OpenDiskSource(path, LinkedArchiveModule, error, &kind);
    ASSERT_TRUE(disk) << error;
    EXPECT_EQ(kind, expected);
    std::string bytes;
    EXPECT_EQ(ReadWhole(*disk, "diskid.qvd", 512, bytes), IoOk) << path;
    EXPECT_EQ(bytes, DiskId);
  }
  const std::string text = temp.Path("notes.txt");
  WriteFileBytes(text, "just some text\r\n");
  // One path exists but holds plain text, the other doesn't exist. Both must give null and a line
  // that starts with the path, and the kind is left out here to use its null default.
  for (const std::string& path : {text, temp.Path("missing")}) {
    std::string error;
    EXPECT_FALSE(OpenDiskSource(path, LinkedArchiveModule, error)) << path;
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the error starts with the path.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  }
}

TEST(OpenDiskTest, WhatIsNotADiskGetsOneLine) {
  DiskFolder temp;
  // The ending promises an archive but the content is text, so a check by name alone would give
  // the wrong answer.
  const std::string text = temp.Path("notes.zip");
  WriteFileBytes(text, "just some text\r\n");
  const std::string empty = temp.Path("empty.img");
  WriteFileBytes(empty, "");
  // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing does
  // here, so code that opened it that way would hang the test instead of failing it.
  const std::string fifo = temp.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = temp.Path("missing.zip");
  for (const std::string& path : {text, empty, fifo, missing}) {
    std::string error;
    // Starts as Folder, so the check for None below proves that the kind was really set.
    DiskKind kind = DiskKind::Folder;
    EXPECT_FALSE(OpenLinked(path, error, &kind)) << path;
    EXPECT_EQ(kind, DiskKind::None);
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::string error;
  OpenLinked(text, error);
  // The full wording is checked because OpenEntryDisk compares this reason, with the path cut off,
  // to NotADisk. If the two texts drifted apart, plain files inside an archive of disks would be
  // reported as faulty disks instead of being passed over.
  EXPECT_EQ(error, text + ": neither a folder, an archive nor a disk image");
}

TEST(OpenDiskTest, DamagedImageAndArchiveAreNamedSo) {
  DiskFolder temp;
  const std::string image = temp.Path("cut.img");
  ASSERT_TRUE(MakeImage(image, 1440, DiskFiles(false)));
  // The file is read whole before it is written again, so it can be cut in place. The 4096 bytes
  // kept are 8 sectors of 512: enough to be known as an image, too few to be read as one.
  WriteFileBytes(image, ReadFileBytes(image).substr(0, 4096));  // FAT there, root folder gone
  std::string error;
  EXPECT_FALSE(OpenLinked(image, error));
  EXPECT_EQ(error.rfind(image + ": damaged disk image", 0), 0u) << error;

  const std::string zip = temp.Path("cut.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::Zip, DiskFiles(false)));
  // A ZIP entry's fixed header is 30 bytes long. The first 20 keep the signature, so the file must
  // be called a damaged archive and not something that is no disk.
  WriteFileBytes(zip, ReadFileBytes(zip).substr(0, 20));  // inside the first entry's header
  EXPECT_FALSE(OpenLinked(zip, error));
  EXPECT_EQ(error.rfind(zip + ": damaged archive", 0), 0u) << error;
}

TEST(OpenDiskTest, ImageInsideAnArchiveOnlyWhenAloneAndSmall) {
  DiskFolder temp;
  const std::string small = temp.Path("small.img");
  ASSERT_TRUE(MakeImage(small, 360, DiskFiles(false)));
  const std::string big = temp.Path("big.img");
  // 4096 is above the 2880 that MaxImageInArchive allows (2949120 bytes are 2880 times 1024), so
  // this image is too large to be read from inside an archive.
  ASSERT_TRUE(MakeImage(big, 4096, DiskFiles(false)));

  const std::string two = temp.Path("two.zip");
  // The same bytes under two names are enough, since it is the number of images that decides.
  ASSERT_TRUE(
      WriteArchive(two, ArchiveFormat::Zip,
                   {{"DISK1.IMG", ReadFileBytes(small)}, {"DISK2.IMG", ReadFileBytes(small)}}));
  std::string error;
  DiskKind kind = DiskKind::None;
  std::unique_ptr<ListedDisk> disk = OpenLinked(two, error, &kind);
  ASSERT_TRUE(disk) << error;
  EXPECT_EQ(kind, DiskKind::Archive);  // two images: neither is the disk

  const std::string large = temp.Path("large.zip");
  ASSERT_TRUE(WriteArchive(large, ArchiveFormat::Zip, {{"BIG.IMG", ReadFileBytes(big)}}));
  // Unlike the two small images, which leave the archive itself as the disk, a lone image that is
  // too large makes the whole open fail. The error must name the entry as well as the archive.
  EXPECT_FALSE(OpenLinked(large, error, &kind));
  EXPECT_EQ(error, large + ": the image BIG.IMG inside is larger than 2.88M");
}

}  // namespace
}  // namespace qvd

namespace qvd {
namespace {

// The committed sample ZIP and image hold the sample folder's files.
TEST(SampleDiskTest, ZipAndImageHoldTheSampleFolder) {
  const std::string examples = std::string(QVD_SOURCE_DIR) + "/examples/";
  for (const char* name : {"sample-disk.zip", "sample-disk.img"}) {
    std::string error;
    std::unique_ptr<ListedDisk> disk = OpenLinked(examples + name, error);
    ASSERT_TRUE(disk) << error;
    std::vector<DiskEntry> entries;
    ASSERT_EQ(disk->List("", entries), IoOk);
    // The loop below looks only for the names it knows; the count is what catches an extra entry.
    EXPECT_EQ(entries.size(), 3u) << name;
    for (const char* file : {"DISKID.QVD", "README.TXT", "TIDES.DOC"}) {
      std::string bytes;
      EXPECT_EQ(ReadWhole(*disk, file, 65536, bytes), IoOk) << name << " " << file;
      // The folder is the reference, so a change to one of its files means that both the ZIP and
      // the image must be made again.
      EXPECT_EQ(bytes, ReadFileBytes(examples + "sample-disk/" + file)) << name << " " << file;
    }
  }
}

}  // namespace
}  // namespace qvd

namespace qvd {
namespace {

// Writes the files into `folder` of the host, in order.
void WriteFiles(const std::string& folder, const std::vector<TestFile>& files) {
  for (const TestFile& file : files) {
    const std::filesystem::path path = std::filesystem::path(folder) / file.name;
    // For "DOCS/" the parent path is DOCS itself, so a folder entry gets its folder made here too,
    // as does a nested name such as OTHER/X.TXT.
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path.string(), file.bytes);
  }
}

// The floppy image inside an archive is found behind any number of large
// files: 40 of them, half of a floppy's size and looked into, half not, and
// the image last, named as an image or not. Made by Info-ZIP's zip and by 7z.
TEST(OpenDiskTest, ImageInsideAnArchiveBehindFortyLargeFiles) {
  DiskFolder temp;
  const std::string image = temp.Path("disk.img");
  ASSERT_TRUE(MakeImage(image, 360, DiskFiles(false)));
  const std::string files = temp.Path("files");
  std::string names;
  // The names run from DATA101.BIN to DATA140.BIN. The 20 even ones hold 163840 bytes, which is
  // 160 times 1024; the odd ones hold 170000, which is not a multiple of 512. With the image that
  // makes 21 possible images, well under the 64 that are looked into.
  for (int i = 1; i <= 40; ++i) {
    const std::string name = "DATA" + std::to_string(100 + i) + ".BIN";
    WriteFiles(files, {{name, std::string(i % 2 == 0 ? 163840 : 170000, '\0')}});
    names += " " + name;
  }
  for (const char* tool : {"zip -q", "7z a -bd -bso0 -mx1 -mmt1"}) {
    for (const char* image_name : {"ZDISK.BIN", "ZDISK.IMG"}) {
      SCOPED_TRACE(std::string(tool) + " " + image_name);
      WriteFiles(files, {{image_name, ReadFileBytes(image)}});
      // Each pair of tool and image name gets an archive of its own. Both tools add to an archive
      // that already exists, so a shared name would mix the rounds.
      const std::string archive =
          temp.Path(std::string(image_name) + (tool[0] == 'z' ? ".zip" : ".7z"));
      // The command runs inside the folder so that the entries are stored without a path, and the
      // image is named last so that it comes after the data files.
      ASSERT_TRUE(RunCommand("cd " + Quote(files) + " && " + tool + " " + Quote(archive) + names +
                             " " + image_name));
      std::filesystem::remove(std::filesystem::path(files) / image_name);
      std::string error;
      DiskKind kind = DiskKind::None;
      std::unique_ptr<ListedDisk> disk = OpenLinked(archive, error, &kind);
      ASSERT_TRUE(disk) << error;
      EXPECT_EQ(kind, DiskKind::ImageInArchive);
      std::string bytes;
      EXPECT_EQ(ReadWhole(*disk, "DISKID.QVD", 512, bytes), IoOk);
      EXPECT_EQ(bytes, DiskId);
    }
  }
}

// More files that may be images than are looked into, none or one of them
// an image among those looked into: a line that says so, not a silent cut.
TEST(OpenDiskTest, TooManyPossibleImagesAreSaidSo) {
  DiskFolder temp;
  std::vector<TestFile> files;
  // 70 files of a floppy's size are 6 more than the limit of 64. They hold only zeros, so none of
  // them is an image.
  for (int i = 0; i < 70; ++i)
    files.push_back({"DATA" + std::to_string(i) + ".BIN", std::string(163840, '\0')});
  const std::string zip = temp.Path("many.zip");
  ASSERT_TRUE(WriteArchive(zip, ArchiveFormat::Zip, files));
  std::string error;
  EXPECT_FALSE(OpenLinked(zip, error));
  // The line gives both the number found and the limit, so the user can tell that 6 files were not
  // looked at.
  EXPECT_EQ(error, zip + ": 70 files inside may be disk images; only 64 are looked into");
}

// What only a format's empty case matches is no disk: a file of no bytes, an
// archive with no entries (an empty ZIP, 1024 zero bytes as an empty TAR).
TEST(OpenDiskTest, EmptyFilesAndArchivesAreNoDisk) {
  DiskFolder temp;
  // An empty ZIP is just its 22-byte end record, a 4-byte signature and 18 zeros. A TAR ends in
  // two zero blocks of 512 bytes, so 1024 zeros read as one with no entries, and so do 368640
  // zeros, although that is exactly the size of a 360K floppy.
  const std::pair<std::string, std::string> cases[] = {
      {"", "an empty file, not a disk"},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), "an empty archive, not a disk"},
      {std::string(1024, '\0'), "an empty archive, not a disk"},
      {std::string(368640, '\0'), "an empty archive, not a disk"},
  };
  for (const auto& [bytes, why] : cases) {
    // The sizes 0, 22, 1024 and 368640 all differ, so each case has its own file name.
    const std::string path = temp.Path("disk" + std::to_string(bytes.size()));
    WriteFileBytes(path, bytes);
    std::string error;
    DiskKind kind = DiskKind::Folder;
    EXPECT_FALSE(OpenDiskSource(path, LinkedArchiveModule, error, &kind)) << bytes.size();
    EXPECT_EQ(kind, DiskKind::None);
    EXPECT_EQ(error, path + ": " + why);
  }
}

// A folder disk's DISKID.QVD at its root, else in its only top-level
// folder, as for archives and images; with two top-level folders neither is
// the root.
TEST(OpenDiskSourceTest, FolderWithOneTopFolderIsRootedThere) {
  DiskFolder temp;
  const std::string one = temp.Path("one");
  WriteFiles(one, DiskFiles(true));
  // A loose file beside TIDES must not stop TIDES from being the only top-level folder.
  WriteFiles(one, {{"FILE_ID.DIZ", "Tides\r\n"}});
  std::string error;
  std::unique_ptr<DiskSource> disk = OpenDiskSource(one, LinkedArchiveModule, error);
  ASSERT_TRUE(disk) << error;
  std::string bytes;
  EXPECT_EQ(ReadWhole(*disk, "diskid.qvd", 512, bytes), IoOk);
  EXPECT_EQ(bytes, DiskId);
  EXPECT_EQ(ReadWhole(*disk, "DOCS\\MANUAL.DOC", 4096, bytes), IoOk);
  // The file does exist on the host, one level above the disk's root. The ".." is dropped at the
  // root, so the name is looked up inside TIDES, where there is none.
  EXPECT_EQ(ReadWhole(*disk, "..\\FILE_ID.DIZ", 512, bytes),
            DosFileNotFound);  // the root bounds names
  EXPECT_EQ(FolderDiskRoot(one), std::filesystem::path(one) / "TIDES");

  const std::string two = temp.Path("two");
  WriteFiles(two, DiskFiles(true));
  WriteFiles(two, {{"OTHER/X.TXT", "x"}});
  // TIDES still holds a DISKID.QVD, but with OTHER beside it the choice is no longer clear, so the
  // root stays the folder as given.
  EXPECT_EQ(FolderDiskRoot(two), std::filesystem::path(two));
  const std::string both = temp.Path("both");
  WriteFiles(both, DiskFiles(true));
  WriteFiles(both, {{"DISKID.QVD", "root\r\n"}});
  // DISKID.QVD lies both at the top and in TIDES; the one at the top wins.
  EXPECT_EQ(FolderDiskRoot(both), std::filesystem::path(both));
  const std::string outside = temp.Path("outside");  // the only folder is a link that leads out
  std::filesystem::create_directories(outside);
  std::filesystem::create_symlink(std::filesystem::path(one) / "TIDES",
                                  std::filesystem::path(outside) / "TIDES");
  // The link's target is a good disk root, but it lies outside the folder, so it must not be taken
  // as the root.
  EXPECT_EQ(FolderDiskRoot(outside), std::filesystem::path(outside));
}

}  // namespace
}  // namespace qvd
