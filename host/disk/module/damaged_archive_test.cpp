// Tests of cut and corrupt archives, made by the real tools: an archive
// cut anywhere is either refused in the archive reader's words or lists
// only entries that read whole; none lists what is not all there.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>

#include "common/io_errors.h"
#include "host/disk/module/archive_source.h"
#include "test_disks.h"

namespace qvd {
namespace {

const std::string Readme = SampleText(6000, 11);
const std::string DiskId = "Disk 1\r\nA test\r\nShareware\r\nREADME.TXT\r\nGO\r\nNONE\r\n";

struct Maker {
  const char* label;
  const char* ending;   // of the archive's name, which some tools add when it is missing
  const char* command;  // run in the folder of the files, FILES and OUT replaced
  std::size_t step;     // every step-th offset is cut at
  std::size_t known;    // from this size on a cut is known as the format
  // From this size on no cut opens (the end of the file is needed); before
  // it, or where none is given, a cut may fall between entries.
  std::size_t refused_from = SIZE_MAX;
};

const Maker Makers[] = {
    {"zip", "zip", "zip -q -X OUT FILES", 1, 30, 0},
    {"zip_stored", "zip", "zip -q -X -0 OUT FILES", 1, 30, 0},
    {"7z", "7z", "7z a -bd -bso0 OUT FILES", 1, 32, 0},
    {"tar", "tar", "bsdtar -cf OUT FILES", 7, 512},
    {"tgz", "tgz", "bsdtar -czf OUT FILES", 1, 10},
    // Its files' data comes last: a cut anywhere leaves a block short.
    {"cab", "cab", "gcab -c OUT FILES", 1, 8, 0},
    {"cab_mszip", "cab", "gcab -cz OUT FILES", 1, 8, 0},
    // An ISO begins with 32 KiB of nothing, which reads as an empty archive.
    {"iso", "iso", "xorriso -as mkisofs -quiet -R -o OUT FILES 2>/dev/null", 509, 34816, 34816},
};

void PrintTo(const Maker& maker, std::ostream* out) { *out << maker.label; }

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  text.replace(text.find(what), what.size(), with);
  return text;
}

// The archive of DISKID.QVD and README.TXT in this order, or the other.
std::string MakeArchive(DiskFolder& temp, const Maker& maker, bool id_first) {
  const std::string dir = temp.Path(std::string("files-") + maker.label);
  RunCommand("mkdir -p " + Quote(dir));
  WriteFileBytes(dir + "/DISKID.QVD", DiskId);
  WriteFileBytes(dir + "/README.TXT", Readme);
  const std::string out =
      temp.Path(std::string(maker.label) + (id_first ? "-first." : "-last.") + maker.ending);
  const std::string files = id_first ? "DISKID.QVD README.TXT" : "README.TXT DISKID.QVD";
  const std::string command = Replaced(Replaced(maker.command, "FILES", files), "OUT", Quote(out));
  EXPECT_TRUE(RunCommand("cd " + Quote(dir) + " && " + command)) << command;
  return out;
}

// What an archive that opened lists must read whole.
void ExpectWholeOrAbsent(ArchiveSource& source, const std::string& name, const std::string& bytes) {
  std::string read;
  const int code = ReadWhole(source, name, 4096, read);
  if (code == DosFileNotFound) return;
  EXPECT_EQ(code, IoOk) << name;
  EXPECT_EQ(read, bytes) << name;
}

class CutArchiveTest : public testing::TestWithParam<Maker> {};

TEST_P(CutArchiveTest, EveryCutIsRefusedAsDamagedOrReadsWhole) {
  const Maker& maker = GetParam();
  DiskFolder temp;
  for (bool id_first : {true, false}) {
    SCOPED_TRACE(id_first ? "DISKID.QVD first" : "DISKID.QVD last");
    const std::string whole = ReadFileBytes(MakeArchive(temp, maker, id_first));
    ASSERT_GT(whole.size(), maker.known);
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
    for (std::size_t size = 0; size < whole.size(); size += maker.step) {
      SCOPED_TRACE("cut at " + std::to_string(size) + " of " + std::to_string(whole.size()));
      std::string error;
      auto source = ArchiveSource::OpenMemory(bytes, size, error);
      if (!source) {
        EXPECT_FALSE(error.empty());
        if (size >= maker.known) {
          EXPECT_NE(error, "not an archive");
        }
        continue;
      }
      EXPECT_LT(size, maker.refused_from);
      ExpectWholeOrAbsent(*source, "DISKID.QVD", DiskId);
      ExpectWholeOrAbsent(*source, "README.TXT", Readme);
    }
    std::string error;
    auto source = ArchiveSource::OpenMemory(bytes, whole.size(), error);
    ASSERT_TRUE(source) << error;
    std::string read;
    EXPECT_EQ(ReadWhole(*source, "DISKID.QVD", 4096, read), IoOk);
    EXPECT_EQ(ReadWhole(*source, "README.TXT", 4096, read), IoOk);
    EXPECT_EQ(read, Readme);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, CutArchiveTest, testing::ValuesIn(Makers),
                         [](const testing::TestParamInfo<Maker>& param_info) {
                           return std::string(param_info.param.label);
                         });

// A ZIP with one byte changed, at every offset: each file reads whole and
// as it was, or fails; none reads other bytes.
TEST(CorruptZipTest, NoChangedByteReadsAsTheFile) {
  DiskFolder temp;
  for (const Maker& maker : {Makers[0], Makers[1]}) {
    SCOPED_TRACE(maker.label);
    const std::string whole = ReadFileBytes(MakeArchive(temp, maker, true));
    for (std::size_t at = 0; at < whole.size(); ++at) {
      SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(whole.size()));
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
      std::string error;
      auto source = ArchiveSource::OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size(), error);
      if (!source) continue;
      for (const auto& [name, content] :
           {std::pair{"DISKID.QVD", DiskId}, {"README.TXT", Readme}}) {
        std::string read;
        const int code = ReadWhole(*source, name, 4096, read);
        if (code == IoOk) {
          EXPECT_EQ(read, content) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvd
