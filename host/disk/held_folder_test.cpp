/*
 * Checks that a folder held by descriptor lists and opens only what really lies in it. The fixture
 * builds one folder with a file, a subfolder, a FIFO and two links that lead to a second folder
 * outside, and holds the first as root_. The tests list it, try to open names of every kind, and
 * swap a subfolder for a link while it is held. A last test, without the fixture, opens roots that
 * are no folder.
 */
#include "host/disk/held_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "disk_folder.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// Takes over the descriptor and closes it. One read of at most 64 bytes is enough for the short
// texts used here; a failed read gives an empty string.
std::string ReadAll(int fd) {
  std::string bytes(64, '\0');
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

class HeldFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.Write("FILE.TXT", "inside");
    fs::create_directory(disk_.path() / "SUB");
    disk_.Write("SUB/IN.TXT", "sub");
    outside_.Write("SECRET", "outside");
    fs::create_symlink(outside_.Path("SECRET"), disk_.path() / "LINKFILE");
    fs::create_symlink(outside_.path(), disk_.path() / "LINKDIR");
    ASSERT_EQ(::mkfifo(disk_.Path("PIPE").c_str(), 0600), 0);
    int error = 0;
    root_ = HeldFolder::OpenRoot(disk_.path().string(), error);
    ASSERT_TRUE(root_.Open()) << error;
  }
  DiskFolder disk_;
  DiskFolder outside_;
  HeldFolder root_;
};

TEST_F(HeldFolderTest, ListsEachEntryAsItIsWithoutFollowingLinks) {
  std::vector<HeldEntry> entries;
  int error = 0;
  ASSERT_TRUE(root_.List(entries, error));
  // The file system gives entries in no fixed order, so they are sorted before the comparison and
  // before entries[0] is taken as FILE.TXT.
  std::sort(entries.begin(), entries.end(),
            [](const HeldEntry& a, const HeldEntry& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, HeldEntry::Type>> seen;
  for (const HeldEntry& e : entries) seen.emplace_back(e.name, e.type);
  using T = HeldEntry::Type;
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, HeldEntry::Type>>{{"FILE.TXT", T::File},
                                                                        {"LINKDIR", T::Link},
                                                                        {"LINKFILE", T::Link},
                                                                        {"PIPE", T::Other},
                                                                        {"SUB", T::Folder}}));
  // The length of "inside".
  EXPECT_EQ(entries[0].size, 6u);
}

TEST_F(HeldFolderTest, OpensOnlyPlainFilesAndRealFolders) {
  struct Case {
    const char* name;
    bool file_opens;
    bool folder_opens;
  } cases[] = {{"FILE.TXT", true, false},    {"SUB", false, true},   {"LINKFILE", false, false},
               {"LINKDIR", false, false},    {"PIPE", false, false}, {"..", false, false},
               {"SUB/IN.TXT", false, false}, {"", false, false}};
  // Each name is tried both ways, since a file must fail as a folder and a folder as a file.
  // SUB/IN.TXT exists but is refused for its separator.
  for (const Case& c : cases) {
    int error = 0;
    const int fd = root_.OpenFile(c.name, error);
    EXPECT_EQ(fd >= 0, c.file_opens) << c.name;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(root_.OpenFolder(c.name, error).Open(), c.folder_opens) << c.name;
  }
}

TEST_F(HeldFolderTest, AHeldFolderStaysPutWhenItsNameIsSwappedForALink) {
  int error = 0;
  HeldFolder sub = root_.OpenFolder("SUB", error);
  ASSERT_TRUE(sub.Open());
  // Behind the walk's back SUB becomes a link to the outside folder.
  fs::rename(disk_.path() / "SUB", disk_.path() / "SUB.OLD");
  fs::create_symlink(outside_.path(), disk_.path() / "SUB");
  // The descriptor still means the renamed folder, so IN.TXT is found there and SECRET, reachable
  // through the new link, is not.
  const int fd = sub.OpenFile("IN.TXT", error);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadAll(fd), "sub");
  EXPECT_LT(sub.OpenFile("SECRET", error), 0);
  EXPECT_FALSE(root_.OpenFolder("SUB", error).Open());
  // Which of the two errors a link gives with O_DIRECTORY and O_NOFOLLOW together depends on the
  // system.
  EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
}

TEST(HeldFolder, ARootThatIsAFileOrMissingDoesNotOpen) {
  DiskFolder disk;
  disk.Write("F", "x");
  int error = 0;
  EXPECT_FALSE(HeldFolder::OpenRoot(disk.Path("F"), error).Open());
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(HeldFolder::OpenRoot(disk.Path("NONE"), error).Open());
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace qvd
