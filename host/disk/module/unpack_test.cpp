// Tests of compressed TARs too large to hold unpacked in memory: unpacked
// once into an unnamed temporary file, their entries read where they lie,
// damage in the compression refused, nothing left in the temporary folder.
#include "host/disk/module/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "common/io_errors.h"
#include "host/disk/archive_module_abi.h"
#include "host/disk/module/archive_source.h"
#include "test_disks.h"

namespace qvd {
namespace {

const std::string DiskId = "Disk 1\r\nA test\r\nShareware\r\nREADME.TXT\r\nGO\r\nNONE\r\n";

struct Files {
  std::string dir;
  std::vector<std::pair<std::string, std::string>> made;  // name in the TAR, bytes
};

// DISKID.QVD, texts and `zeros` files of `zero_size` zero bytes (which
// compress to almost nothing) in DOCS/.
Files MakeFiles(DiskFolder& temp, int zeros, std::size_t zero_size) {
  Files files{temp.Path("files"), {}};
  std::filesystem::create_directories(files.dir + "/DOCS");
  files.made.push_back({"DISKID.QVD", DiskId});
  for (int i = 0; i < 3; ++i)
    files.made.push_back({"DOCS/TEXT" + std::to_string(i) + ".TXT", SampleText(40000, i + 1)});
  for (int i = 0; i < zeros; ++i)
    files.made.push_back({"DOCS/ZERO" + std::to_string(i) + ".BIN", std::string(zero_size, '\0')});
  files.made.push_back({"README.TXT", SampleText(5000, 9)});  // after the large ones
  for (const auto& [name, bytes] : files.made) WriteFileBytes(files.dir + "/" + name, bytes);
  return files;
}

std::string MakeTar(DiskFolder& temp, const Files& files, const std::string& options) {
  const std::string out = temp.Path("out.tar");
  std::string names;
  for (const auto& made : files.made) names += " " + made.first;
  EXPECT_TRUE(
      RunCommand("cd " + Quote(files.dir) + " && bsdtar " + options + " " + Quote(out) + names));
  return out;
}

bool Empty(const std::string& folder) { return std::filesystem::is_empty(folder); }

// Every file lists at its size and reads its own bytes.
void ExpectAllRead(ArchiveSource& source, const Files& files) {
  std::vector<DiskEntry> docs;
  ASSERT_EQ(source.List("DOCS", docs), IoOk);
  EXPECT_EQ(docs.size(), files.made.size() - 2);
  for (const auto& [name, bytes] : files.made) {
    std::string dos = name;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::string read;
    EXPECT_EQ(ReadWhole(source, dos, 65536, read), IoOk) << name;
    EXPECT_TRUE(read == bytes) << name << ": " << read.size() << " of " << bytes.size();
  }
}

// Through the real limit: just over 64 MiB unpacked.
TEST(UnpackTest, TarGzOverTheMemoryLimitReadsFromAnUnnamedFile) {
  DiskFolder temp;
  const Files files = MakeFiles(temp, 3, 22u << 20);
  const std::string tgz = MakeTar(temp, files, "-czf");
  UnpackLimits limits;
  ASSERT_GT(3 * (22u << 20), limits.memory);
  limits.folder = temp.Path("tmp");
  std::filesystem::create_directory(limits.folder);
  std::string error;
  auto source = ArchiveSource::OpenFile(tgz, error, limits);
  ASSERT_TRUE(source) << error;
  // The file has no name from the first: a process killed now leaves nothing.
  EXPECT_TRUE(Empty(limits.folder));
  ExpectAllRead(*source, files);
  // Its CRC is checked as a small one's is.
  std::string bytes = ReadFileBytes(tgz);
  bytes[bytes.size() - 8] = static_cast<char>(bytes[bytes.size() - 8] ^ 1);
  WriteFileBytes(tgz, bytes);
  EXPECT_FALSE(ArchiveSource::OpenFile(tgz, error, limits));
  EXPECT_EQ(error, "the gzip stream: incorrect data check");
}

struct Compression {
  const char* label;
  const char* options;  // bsdtar's
};

void PrintTo(const Compression& c, std::ostream* out) { *out << c.label; }

class CompressedTest : public testing::TestWithParam<Compression> {};

// With the memory limit set low, each compression the reader knows.
TEST_P(CompressedTest, ReadsFromTheFileAndLeavesNothing) {
  DiskFolder temp;
  const Files files = MakeFiles(temp, 2, 300000);
  const std::string tar = MakeTar(temp, files, GetParam().options);
  UnpackLimits limits;
  limits.memory = 64 * 1024;
  limits.folder = temp.Path("tmp");
  std::filesystem::create_directory(limits.folder);
  {
    std::string error;
    auto packed = OpenFileBytes(tar, error);
    ASSERT_TRUE(packed) << error;
    auto unpacked = UnpackStream(*packed, limits, error);
    ASSERT_TRUE(unpacked) << error;
    struct stat st {};
    ASSERT_EQ(::fstat(unpacked->Descriptor(), &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(unpacked->Size(), static_cast<uint64_t>(st.st_size));
    EXPECT_TRUE(Empty(limits.folder));
  }
  {
    std::string error;
    auto source = ArchiveSource::OpenFile(tar, error, limits);
    ASSERT_TRUE(source) << error;
    ExpectAllRead(*source, files);
  }
  EXPECT_TRUE(Empty(limits.folder));
}

INSTANTIATE_TEST_SUITE_P(Compressions, CompressedTest,
                         testing::Values(Compression{"gzip", "-czf"}, Compression{"bzip2", "-cjf"},
                                         Compression{"xz", "-cJf"},
                                         Compression{"zstd", "--zstd -cf"}),
                         [](const testing::TestParamInfo<Compression>& p) {
                           return std::string(p.param.label);
                         });

// A changed byte anywhere in a gzip stream unpacked into the file (its
// data, its CRC, its length), or a cut, refuses the archive as damaged: in
// the archive reader's words where it reads that far, else in zlib's (the
// reader checks neither the CRC nor the length).
TEST(UnpackTest, DamagedGzipIsRefused) {
  DiskFolder temp;
  const Files files = MakeFiles(temp, 2, 300000);
  const std::string tgz = MakeTar(temp, files, "-czf");
  const std::string bytes = ReadFileBytes(tgz);
  UnpackLimits limits;
  limits.memory = 64 * 1024;
  limits.folder = temp.Path("tmp");
  std::filesystem::create_directory(limits.folder);
  const std::string bad = temp.Path("bad.tgz");
  const std::size_t size = bytes.size();
  for (std::size_t at :
       {std::size_t{40}, size / 3, size / 2, size - 30, size - 8, size - 4, size - 1}) {
    for (bool cut : {false, true}) {
      SCOPED_TRACE((cut ? "cut at " : "changed at ") + std::to_string(at) + " of " +
                   std::to_string(size));
      std::string changed = cut ? bytes.substr(0, at) : bytes;
      if (!cut) changed[at] = static_cast<char>(changed[at] ^ 0x55);
      WriteFileBytes(bad, changed);
      std::string error;
      EXPECT_FALSE(ArchiveSource::OpenFile(bad, error, limits));
      EXPECT_FALSE(error.empty());
      EXPECT_NE(error, "not an archive");
      if (!cut && at == size - 8) {
        EXPECT_EQ(error, "the gzip stream: incorrect data check");
      }
      if (!cut && at == size - 4) {
        EXPECT_EQ(error, "the gzip stream: incorrect length check");
      }
    }
  }
  EXPECT_TRUE(Empty(limits.folder));
}

// Past the limit of the file, and with no temporary folder to put it in.
TEST(UnpackTest, LimitsAndAMissingFolderAreSaid) {
  DiskFolder temp;
  const Files files = MakeFiles(temp, 2, 1u << 20);
  const std::string tgz = MakeTar(temp, files, "-czf");
  UnpackLimits limits;
  limits.memory = 64 * 1024;
  limits.file = 1u << 20;
  limits.folder = temp.Path("tmp");
  std::filesystem::create_directory(limits.folder);
  std::string error;
  EXPECT_FALSE(ArchiveSource::OpenFile(tgz, error, limits));
  EXPECT_EQ(error, QVD_ARCHIVE_NOT_DAMAGED "it unpacks to more than 1 MiB");
  EXPECT_TRUE(Empty(limits.folder));
  limits.file = UnpackLimits{}.file;
  limits.folder = temp.Path("none");
  error.clear();
  EXPECT_FALSE(ArchiveSource::OpenFile(tgz, error, limits));
  EXPECT_EQ(error, QVD_ARCHIVE_NOT_DAMAGED "the unpacked archive cannot be kept in " +
                       limits.folder + ": No such file or directory");
}

// Where unnamed files are refused, a named one is removed at once.
TEST(UnpackTest, TheNamedFallbackLeavesNoName) {
  DiskFolder temp;
  for (bool unnamed : {true, false}) {
    std::string error;
    const int fd = OpenUnnamedFile(temp.path().string(), unnamed, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_TRUE(Empty(temp.path().string()));
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    char back[3] = {};
    EXPECT_EQ(::pread(fd, back, 3, 0), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    ::close(fd);
  }
}

}  // namespace
}  // namespace qvd
