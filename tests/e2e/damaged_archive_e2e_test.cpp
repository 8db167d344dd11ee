// Cut archives in a collection with the real binary: --list, --check and
// the browser each name them as damaged archives, in the archive reader's
// words, and never as disks without their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

class DamagedArchiveEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = shelf.Path("SHELF");
    const std::string make = shelf.Path("make");
    fs::create_directories(root);
    fs::create_directories(make);
    WriteFileBytes(make + "/DISKID.QVD",
                   "Disk 7\r\nA cut disk\r\nShareware\r\nREADME.TXT\r\nGO\r\nNONE\r\n");
    WriteFileBytes(make + "/README.TXT", SampleText(60000, 5));
    // DISKID.QVD stored first and last, each cut inside README.TXT.
    for (const char* order : {"DISKID.QVD README.TXT", "README.TXT DISKID.QVD"}) {
      const std::string zip = shelf.Path("whole.zip");
      fs::remove(zip);
      ASSERT_TRUE(RunCommand("cd " + Quote(make) + " && zip -q " + Quote(zip) + " " + order));
      const std::string bytes = ReadFileBytes(zip);
      const std::string name = order[0] == 'D' ? "/FIRST.ZIP" : "/LAST.ZIP";
      WriteFileBytes(root + name, bytes.substr(0, bytes.size() / 2));
    }
  }

  // The program's standard output and exit status.
  std::pair<std::string, int> Run(const std::string& options) {
    const std::string out = shelf.Path("run.out");
    const std::string command = "XDG_CACHE_HOME=" + Quote(cache.path().string()) +
                                " XDG_DATA_HOME=" + Quote(cache.path().string()) + " " +
                                Quote(ProgramUnderTest()) + " " + options + " " + Quote(root) +
                                " >" + Quote(out) + " 2>&1";
    const int status = std::system(command.c_str());
    return {ReadFileBytes(out), ExitStatus(status)};
  }

  DiskFolder shelf, cache;
  std::string root;
};

TEST_F(DamagedArchiveEndToEnd, ListAndCheckNameTheDamage) {
  for (const char* options : {"--list", "--check"}) {
    SCOPED_TRACE(options);
    const auto [out, status] = Run(options);
    for (const char* name : {"FIRST.ZIP", "LAST.ZIP"}) {
      const std::size_t at = out.find(name);
      ASSERT_NE(at, std::string::npos) << out;
      // Its line in the list; its report, up to the blank line, in the check:
      // one finding.
      const std::string end = options == std::string("--list") ? "\n" : "\n\n";
      std::string said = out.substr(at, out.find(end, at) - at);
      while (said.ends_with('\n')) said.pop_back();
      EXPECT_NE(said.find("damaged archive (Truncated input file"), std::string::npos) << out;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), end == "\n" ? 0 : 1) << out;
    }
    EXPECT_EQ(out.find("DISKID.QVD"), std::string::npos) << out;
    EXPECT_EQ(out.find("not on the disk"), std::string::npos) << out;
  }
}

TEST_F(DamagedArchiveEndToEnd, TheBrowserNamesTheDamage) {
  PtyTerminal term;
  ASSERT_TRUE(term.Start(
      ProgramUnderTest(), {root}, "/",
      {{"XDG_CACHE_HOME", cache.path().string()}, {"XDG_DATA_HOME", cache.path().string()}}));
  ASSERT_TRUE(term.WaitForText("Select a Disk using UP / Down Arrow Keys")) << term.ScreenText();
  EXPECT_TRUE(term.WaitForText("damaged archive (Truncated")) << term.ScreenText();
  EXPECT_FALSE(term.ScreenHas("no DISKID.QVD")) << term.ScreenText();
  term.Key(VTERM_KEY_ESCAPE);
  term.WaitForExit();
}

// A TAR.GZ too large to unpack in memory, with nowhere to unpack it, is
// said so: the archive is whole, so it is not called damaged.
TEST(UnpackedArchiveEndToEnd, NowhereToUnpackIsNotDamage) {
  DiskFolder temp, cache;
  const std::string files = temp.Path("files");
  fs::create_directories(files);
  WriteFileBytes(files + "/DISKID.QVD", "Disk 8\r\nLarge\r\nShareware\r\nNONE\r\nGO\r\nNONE\r\n");
  WriteFileBytes(files + "/ZERO.BIN", std::string(66u << 20, '\0'));  // past the 64 MiB held
  const std::string tgz = temp.Path("LARGE.TGZ");
  ASSERT_TRUE(
      RunCommand("cd " + Quote(files) + " && bsdtar -czf " + Quote(tgz) + " DISKID.QVD ZERO.BIN"));
  for (const char* options : {"--list", "--check"}) {
    SCOPED_TRACE(options);
    const std::string out = temp.Path("run.out");
    const std::string command = "TMPDIR=" + Quote(temp.Path("no-such-folder")) +
                                " XDG_CACHE_HOME=" + Quote(cache.path().string()) +
                                " XDG_DATA_HOME=" + Quote(cache.path().string()) + " " +
                                Quote(ProgramUnderTest()) + " " + options + " " + Quote(tgz) +
                                " >" + Quote(out) + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string said = ReadFileBytes(out);
    EXPECT_NE(said.find("the unpacked archive cannot be kept in"), std::string::npos) << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_NE(ExitStatus(status), 0) << said;
  }
}

}  // namespace
}  // namespace qvd
