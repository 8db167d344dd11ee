// A byte changed in one file's data, in archives made by the real tools:
// where the format checks a file's bytes, its read fails and the archive
// names the file and the fault, the same however often and after whichever
// other file it is read; where one check covers the whole stream, the
// archive is refused when opened; where nothing checks, the file reads with
// the byte changed, and no damage is said.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "common/io_errors.h"
#include "host/disk/module/archive_source.h"
#include "member_bytes.h"
#include "test_disks.h"

namespace qvd {
namespace {

const std::string Readme = SampleText(20000, 5);
const std::string DiskId = "Disk 1\r\nA test\r\nShareware\r\nREADME.TXT\r\nGO\r\nNONE\r\n";

std::pair<int, std::string> ReadingOf(ArchiveSource& source, const std::string& name) {
  std::string bytes;
  const int code = ReadWhole(source, name, 4096, bytes);
  return {code, bytes};
}

class DamagedMemberTest : public testing::TestWithParam<MemberCase> {
 protected:
  // The archive of the disk with the byte in the middle of the member's
  // bytes changed; `at` is where, from the member's first byte.
  std::string Damaged(std::size_t& at) {
    const ArchiveKind& kind = *GetParam().kind;
    const std::string dir = temp.Path("files");
    RunCommand("mkdir -p " + Quote(dir));
    WriteFileBytes(dir + "/DISKID.QVD", DiskId);
    WriteFileBytes(dir + "/README.TXT", Readme);
    const std::string out = temp.Path(std::string("disk.") + kind.ending);
    EXPECT_TRUE(MakeKindArchive(kind, dir, out)) << kind.command;
    const Span span = MemberSpan(kind, out, GetParam().member);
    std::string bytes = ReadFileBytes(out);
    EXPECT_GT(span.size, 0u);
    EXPECT_LE(span.offset + span.size, bytes.size());
    at = static_cast<std::size_t>(span.size / 2);
    const auto changed = static_cast<std::size_t>(span.offset) + at;
    if (changed < bytes.size()) bytes[changed] = static_cast<char>(bytes[changed] ^ 0x5A);
    return bytes;
  }

  DiskFolder temp;
};

TEST_P(DamagedMemberTest, AChangedByteIsFoundAsTheFormatChecksIt) {
  const MemberCase& c = GetParam();
  const std::string& content = c.member == "DISKID.QVD" ? DiskId : Readme;
  const std::string other = c.member == "DISKID.QVD" ? "README.TXT" : "DISKID.QVD";
  const std::string& other_content = other == "DISKID.QVD" ? DiskId : Readme;
  std::size_t at = 0;
  const std::string bytes = Damaged(at);
  const auto open = [&](std::string& error) {
    return ArchiveSource::OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     error);
  };
  std::string error;
  auto source = open(error);
  if (c.kind->check == MemberCheck::Opened) {
    EXPECT_FALSE(source);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "not an archive");
    return;
  }
  ASSERT_TRUE(source) << error;
  if (c.kind->check == MemberCheck::None) {
    std::string changed = content;
    changed[at] = static_cast<char>(changed[at] ^ 0x5A);
    for (int time = 0; time < 2; ++time) EXPECT_EQ(ReadingOf(*source, c.member).second, changed);
    EXPECT_EQ(source->Damage(), "");
    return;
  }
  // Read alone, twice.
  const auto first = ReadingOf(*source, c.member);
  EXPECT_EQ(first.first, RtDiskReadError);
  const std::string damage = source->Damage();
  EXPECT_TRUE(damage.starts_with(c.member + ": ")) << damage;
  EXPECT_GT(damage.size(), c.member.size() + 2) << damage;
  EXPECT_EQ(ReadingOf(*source, c.member), first);
  EXPECT_EQ(source->Damage(), damage);
  // Read after the other file, which reads whole, and before it.
  for (bool other_first : {true, false}) {
    SCOPED_TRACE(other_first ? "the other file first" : "the other file after");
    auto again = open(error);
    ASSERT_TRUE(again) << error;
    const auto whole = std::pair(IoOk, other_content);
    if (other_first) {
      EXPECT_EQ(ReadingOf(*again, other), whole);
    }
    EXPECT_EQ(ReadingOf(*again, c.member), first);
    EXPECT_EQ(again->Damage(), damage);
    if (!other_first) {
      EXPECT_EQ(ReadingOf(*again, other), whole);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, DamagedMemberTest, testing::ValuesIn(MemberCases()),
                         [](const testing::TestParamInfo<MemberCase>& param_info) {
                           return std::string(param_info.param.kind->label) + "_" +
                                  param_info.param.member.substr(0, 6);
                         });

}  // namespace
}  // namespace qvd
