// Tests of the FAT image reader: every floppy size against mtools, DOS 1.x disks, damaged fields.
#include "host/disk/fat_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/io_errors.h"
#include "test_disks.h"

namespace qvd {
namespace {

// A name ending in "/" makes a folder. The text sizes take in a file of many clusters, a file of
// no bytes and a file inside a folder.
const std::vector<TestFile> Files = {
    {"DISKID.QVD", "Disk\r\n"},
    {"README.TXT", SampleText(120000, 3)},
    {"EMPTY.TXT", ""},
    {"DOCS/", ""},
    {"DOCS/MANUAL.DOC", SampleText(3000, 4)},
    {"DOCS/Long manual name.txt", "long\r\n"},
};

// A null image means the reader refused the file. The message is copied out on success too, so a
// caller's old text never survives the call.
std::unique_ptr<FatImage> Load(const std::string& path, std::string* error = nullptr) {
  std::string why;
  auto image = FatImage::Load(OpenFileBytes(path, why), why);
  if (error != nullptr) *error = why;
  return image;
}

// The 8.3 names mdir lists in a folder ("::/" or "::/DOCS"), sorted.
std::vector<std::string> MdirNames(const std::string& image, const std::string& folder) {
  // MTOOLS_SKIP_CHECK=1 stops mtools from refusing geometries it finds odd.
  std::string listing;
  EXPECT_TRUE(
      RunCommand("MTOOLS_SKIP_CHECK=1 mdir -i " + Quote(image) + " " + Quote(folder), &listing));
  std::vector<std::string> names;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // An entry line has the name in columns 0 to 7, a gap, then the extension in columns 9 to 11.
    // The heading and the totals start with a space or with "Directory", so "README   TXT ..."
    // gives README.TXT while the volume line is passed over.
    if (line.size() < 13 || line[0] == ' ' || line.rfind("Directory", 0) == 0) continue;
    std::string name = line.substr(0, 8);
    std::string ext = line.substr(9, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    if (name == "." || name == "..") continue;
    names.push_back(ext.empty() ? name : name + "." + ext);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sorted as MdirNames sorts, so the two lists compare directly whatever order the folder holds its
// entries in.
std::vector<std::string> OurNames(FatImage& image, const std::string& folder) {
  std::vector<DiskEntry> entries;
  EXPECT_EQ(image.List(folder, entries), IoOk);
  std::vector<std::string> names;
  for (const DiskEntry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The label becomes part of the test's name, where gtest takes only letters, digits and
// underscores: hence M1_2 for 1.2M.
struct SizeCase {
  const char* label;
  int size_k;
  const char* options;
  int fat_bits;
};

class FatSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FatSizeTest, ListsAndReadsAsMtoolsDoes) {
  DiskFolder temp;
  const std::string path = temp.Path("disk.img");
  ASSERT_TRUE(MakeImage(path, GetParam().size_k, Files, GetParam().options));
  std::string error;
  auto image = Load(path, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->geometry().fat_bits, GetParam().fat_bits);
  EXPECT_EQ(OurNames(*image, ""), MdirNames(path, "::/"));
  // The folder is asked for in small letters here and in capitals from mtools, so this also checks
  // that case does not matter.
  EXPECT_EQ(OurNames(*image, "docs"), MdirNames(path, "::/DOCS"));
  // LONGMA~1.TXT is the short name made for "Long manual name.txt": six letters with the spaces
  // dropped, then ~1.
  for (const char* name : {"README.TXT", "DOCS/MANUAL.DOC", "DOCS/LONGMA~1.TXT", "EMPTY.TXT"}) {
    std::string expected;
    ASSERT_TRUE(RunCommand(
        "MTOOLS_SKIP_CHECK=1 mtype -i " + Quote(path) + " " + Quote(std::string("::") + name),
        &expected));
    std::string read;
    EXPECT_EQ(ReadWhole(*image, name, 65536, read), IoOk) << name;
    EXPECT_EQ(read, expected) << name;
    // The same file again with 333, which does not divide the 512-byte sector, so reads cross
    // sector borders. The string still holds the first pass's bytes; the comparison needs
    // ReadWhole to replace them.
    EXPECT_EQ(ReadWhole(*image, name, 333, read), IoOk) << name;
    EXPECT_EQ(read, expected) << name;
  }
}

// The geometry must fit the size: 1680K is 3360 sectors, and 2 heads of 21 sectors make that 80
// tracks. 32768K at 8 sectors a cluster gives nearly 8192 clusters, above the 4085 where FAT16
// begins.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FatSizeTest,
    testing::Values(SizeCase{"K360", 360, "", 12}, SizeCase{"K720", 720, "", 12},
                    SizeCase{"M1_2", 1200, "", 12}, SizeCase{"M1_44", 1440, "", 12},
                    SizeCase{"M2_88", 2880, "", 12},
                    SizeCase{"Dmf", 1680, "-F 12 -M 0xF0 -s 4 -r 16 -g 2/21", 12},
                    SizeCase{"SuperfloppyFat16", 16384, "-F 16", 16},
                    SizeCase{"Fat16BigClusters", 32768, "-F 16 -s 8", 16}),
    [](const testing::TestParamInfo<SizeCase>& param_info) {
      return std::string(param_info.param.label);
    });

struct OldCase {
  int size_k;
  const char* options;
};

class DosOneTest : public testing::TestWithParam<OldCase> {};

// The image is made with a normal boot sector, which is then overwritten, so the geometry has to
// come from the image's size and the media byte that starts the FAT.
TEST_P(DosOneTest, KnownBySizeAndMediaByteWithoutParameterBlock) {
  DiskFolder temp;
  const std::string path = temp.Path("old.img");
  const std::vector<TestFile> files = {{"README.TXT", SampleText(40000, 5)}};
  ASSERT_TRUE(MakeImage(path, GetParam().size_k, files, GetParam().options));
  std::string bytes = ReadFileBytes(path);
  // The fill must stop at 512: the first FAT, with its media byte, begins there.
  std::fill(bytes.begin(), bytes.begin() + 512, '\xF6');  // as DOS 1.x formatted it: no boot sector
  WriteFileBytes(path, bytes);
  std::string error;
  auto image = Load(path, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_FALSE(image->geometry().has_bpb);
  std::string read;
  EXPECT_EQ(ReadWhole(*image, "README.TXT", 65536, read), IoOk);
  EXPECT_EQ(read, files[0].bytes);
}

// Each geometry comes to 40 tracks, for instance 320K: 640 sectors over 2 heads of 8. The sizes
// all differ, which keeps the test names made from them unique.
INSTANTIATE_TEST_SUITE_P(Sizes, DosOneTest,
                         testing::Values(OldCase{160, "-F 12 -M 0xFE -s 1 -r 64 -g 1/8"},
                                         OldCase{180, "-F 12 -M 0xFC -s 1 -r 64 -g 1/9"},
                                         OldCase{320, "-F 12 -M 0xFF -s 2 -r 112 -g 2/8"},
                                         OldCase{360, "-F 12 -M 0xFD -s 2 -r 112 -g 2/9"}),
                         [](const testing::TestParamInfo<OldCase>& param_info) {
                           return "K" + std::to_string(param_info.param.size_k);
                         });

// A 1.44M image whose README.TXT starts at cluster 2 and fills clusters 2..N
// (one sector a cluster), and where its directory entry lies.
class DamagedFatTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.Path("bad.img");
    ASSERT_TRUE(MakeImage(path_, 1440, {{"README.TXT", SampleText(5000, 6)}, {"DOCS/", ""}}));
    bytes_ = ReadFileBytes(path_);
    // The root folder starts at sector 19, after the boot sector and two FATs of 9 sectors. The
    // name is stored padded to 8 and 3 characters without a dot.
    entry_ = bytes_.find("README  TXT", 19 * 512);
    ASSERT_NE(entry_, std::string::npos);
    // Offset 26 of an entry holds the first cluster. The tests damage fixed clusters, so they rely
    // on the file's 5000 bytes lying in the ten clusters 2 to 11.
    ASSERT_EQ(static_cast<uint8_t>(bytes_[entry_ + 26]), 2);
  }
  // Two 12-bit entries share three bytes, so the neighbour's four bits in the pair must be kept.
  // For cluster 5 and value 3 the pair is at byte 7 of the FAT, and 0x0060 becomes 0x0030; an even
  // cluster uses the low 12 bits instead. The value must fit in 12 bits. Both FAT copies are
  // changed, so they still agree.
  void SetFat12(uint32_t cluster, uint32_t value) {
    for (std::size_t fat : {512u, 512u + 9 * 512u}) {
      const std::size_t at = fat + cluster * 3 / 2;
      uint32_t pair =
          static_cast<uint8_t>(bytes_[at]) | (static_cast<uint8_t>(bytes_[at + 1]) << 8);
      pair = (cluster & 1) != 0 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
      bytes_[at] = static_cast<char>(pair & 0xFF);
      bytes_[at + 1] = static_cast<char>(pair >> 8);
    }
  }
  // Low byte first, as FAT fields are stored: 0xFF0 in two bytes is F0 0F.
  void SetLe(std::size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  // Writes the changed bytes out first, so a test need only edit bytes_. The check on the image is
  // an EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  int ReadReadme() {
    WriteFileBytes(path_, bytes_);
    std::string error;
    auto image = Load(path_, &error);
    EXPECT_TRUE(image) << error;
    if (!image) return -1;
    std::string read;
    return ReadWhole(*image, "README.TXT", 65536, read);
  }

  DiskFolder temp_;
  std::string path_;
  std::string bytes_;
  std::size_t entry_ = 0;
};

TEST_F(DamagedFatTest, IntactImageReads) { EXPECT_EQ(ReadReadme(), IoOk); }

TEST_F(DamagedFatTest, LoopInTheChainFailsTheRead) {
  // The chain now runs 2, 3, 4, 5, 3, 4, 5 and never ends, though each link taken alone is a valid
  // cluster.
  SetFat12(5, 3);
  EXPECT_EQ(ReadReadme(), RtDiskReadError);
}

TEST_F(DamagedFatTest, ChainEndingEarlyFailsTheRead) {
  // 0xFFF marks the end of a chain, so clusters 2 to 4 give 1536 of the 5000 bytes the entry
  // promises.
  SetFat12(4, 0xFFF);
  EXPECT_EQ(ReadReadme(), RtDiskReadError);
}

TEST_F(DamagedFatTest, ClusterOutOfRangeFailsTheRead) {
  // 0xFF0 is 4080, while the 2847 data sectors of this disk are clusters 2 to 2848.
  SetLe(entry_ + 26, 0xFF0, 2);
  EXPECT_EQ(ReadReadme(), RtDiskReadError);
}

TEST_F(DamagedFatTest, SizeBeyondTheImageFailsTheRead) {
  SetLe(entry_ + 28, 0xFFFFFFF0u, 4);
  EXPECT_EQ(ReadReadme(), RtDiskReadError);
}

TEST_F(DamagedFatTest, FolderWhoseChainLoopsIsNotFound) {
  const std::size_t docs = bytes_.find("DOCS       ", 19 * 512);
  ASSERT_NE(docs, std::string::npos);
  const uint32_t cluster = static_cast<uint8_t>(bytes_[docs + 26]);
  // A full folder cluster (deleted entries after "." and ".."), chained to itself.
  const std::size_t data = (1 + 2 * 9 + 14) * 512;
  // A zero first byte would end the folder inside this cluster and the loop would never be
  // followed. The 14 entries after the first two are therefore marked deleted, which makes the
  // search go on to the next cluster.
  for (std::size_t at = data + (cluster - 2) * 512 + 64; at < data + (cluster - 1) * 512;
       at += 32) {
    bytes_[at] = '\xE5';
  }
  SetFat12(cluster, cluster);
  WriteFileBytes(path_, bytes_);
  auto image = Load(path_);
  ASSERT_TRUE(image);
  int handle = 0;
  EXPECT_EQ(image->Open("DOCS\\X.TXT", handle), DosPathNotFound);
  std::vector<DiskEntry> entries;
  EXPECT_EQ(image->List("DOCS", entries), DosPathNotFound);
}

TEST_F(DamagedFatTest, DeletedEntriesAndLongNamesAreSkipped) {
  bytes_[entry_] = '\xE5';
  WriteFileBytes(path_, bytes_);
  auto image = Load(path_);
  ASSERT_TRUE(image);
  int handle = 0;
  EXPECT_EQ(image->Open("README.TXT", handle), DosFileNotFound);
  // A folder is found by its name but cannot be opened as a file, hence a different error from
  // that of the deleted name.
  EXPECT_EQ(image->Open("DOCS", handle), DosAccessDenied);
  EXPECT_EQ(OurNames(*image, ""), (std::vector<std::string>{"DOCS"}));
}

TEST_F(DamagedFatTest, DuplicateAndInvalidNamesAreNotListed) {
  // Found by fuzzing: a folder may name one file twice, or hold names DOS
  // cannot spell; the listing must name only what Open finds.
  const std::string readme = bytes_.substr(entry_, 32);
  // The same name with a size of 1, so the size in the listing tells which of the two entries was
  // taken.
  std::string twin = readme;
  twin[28] = 1;
  twin[29] = twin[30] = twin[31] = 0;
  std::string slashed = readme;
  slashed[1] = '/';
  std::string spaced = readme;
  spaced[0] = ' ';
  // Three entries of 32 bytes replace 96 bytes, so nothing after them moves. They start two
  // entries past README.TXT, which leaves DOCS between them untouched.
  bytes_.replace(entry_ + 64, 96, twin + slashed + spaced);
  WriteFileBytes(path_, bytes_);
  auto image = Load(path_);
  ASSERT_TRUE(image);
  std::vector<DiskEntry> entries;
  ASSERT_EQ(image->List("", entries), IoOk);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "README.TXT");
  // The first entry of a name wins: 5000 bytes, not the twin's 1.
  EXPECT_EQ(entries[0].size, 5000u);
  EXPECT_EQ(entries[1].name, "DOCS");
  EXPECT_EQ(ReadReadme(), IoOk);
}

TEST_F(DamagedFatTest, BadParameterBlocksAreRefused) {
  // Each row starts again from the good bytes, so that one field alone is the cause of the
  // refusal. In the last row 20 sectors fall short of the 33 that the boot sector, FATs and root
  // take.
  const std::string good = bytes_;
  const std::vector<std::pair<std::size_t, uint32_t>> fields = {
      {13, 0},    // no sectors a cluster
      {13, 3},    // not a power of two
      {11, 100},  // sector size
      {16, 0},    // no FAT
      {22, 0},    // FAT32's zero
      {19, 20},   // fewer sectors than the FATs and root take
  };
  for (const auto& [at, value] : fields) {
    bytes_ = good;
    // The fields at 13 and 16 are one byte wide; writing two would also change the field behind
    // them.
    SetLe(at, value, at == 13 || at == 16 ? 1 : 2);
    WriteFileBytes(path_, bytes_);
    std::string error;
    EXPECT_FALSE(Load(path_, &error)) << at;
    EXPECT_FALSE(error.empty());
  }
}

TEST(FatImageTest, NamesAreCutTo83AsDosCutsThem) {
  DiskFolder temp;
  const std::string path = temp.Path("names.img");
  ASSERT_TRUE(MakeImage(path, 360, {{"LONGFILE.TXT", "x"}}));
  auto image = Load(path);
  ASSERT_TRUE(image);
  std::string read;
  // Cut to eight and three characters, this is LONGFILE.TXT, and case does not matter.
  EXPECT_EQ(ReadWhole(*image, "longfilename.txtx", 100, read), IoOk);
  EXPECT_EQ(read, "x");
  EXPECT_EQ(ReadWhole(*image, "LONGFILE.T.X", 100, read), DosFileNotFound);
}

}  // namespace
}  // namespace qvd
