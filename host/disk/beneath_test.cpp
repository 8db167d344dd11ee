// Names of a folder disk resolved beneath the folder: real links in a
// temporary folder, both through openat2 and through the walk that reads
// each link.
#include "host/disk/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/io_errors.h"
#include "disk_folder.h"
#include "host/disk/folder_source.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// A disk folder DISK beside a folder OUTSIDE that holds a secret, and links
// of every kind in the disk.
class LinkedDisk {
 public:
  LinkedDisk() {
    disk_ = top_.path() / "DISK";
    top_.Write("OUTSIDE/SECRET.TXT", "secret");
    top_.Write("DISK/PLAIN.TXT", "plain");
    top_.Write("DISK/DOCS/MANUAL.DOC", "manual");
    Link("PLAIN.TXT", "ALIAS.TXT");
    Link("ALIAS.TXT", "CHAIN.TXT");
    Link("DOCS/../PLAIN.TXT", "DOTS.TXT");
    Link("../PLAIN.TXT", "DOCS/BACK.TXT");
    Link("DOCS", "DOCLINK");
    Link("DOCS/.", "DOCDOT");
    Link((disk_ / "PLAIN.TXT").string(), "ABSOLUTE.TXT");  // absolute, even to the disk itself
    Link("/etc/passwd", "README.TXT");
    Link("../OUTSIDE/SECRET.TXT", "ESCAPE.TXT");
    Link("../../OUTSIDE/SECRET.TXT", "DOCS/DEEP.TXT");
    Link("/", "ROOT");
    Link("../OUTSIDE", "OUT");
    Link("../..", "DOCS/SNEAK");
    Link("LOOP2", "LOOP1");
    Link("LOOP1", "LOOP2");
    Link("NOWHERE.TXT", "DANGLING.TXT");
    Link("NOWHERE", "NODIR");
    EXPECT_EQ(::mkfifo((disk_ / "FIFO.TXT").c_str(), 0600), 0);
    Link("FIFO.TXT", "FIFOLINK.TXT");
  }
  const fs::path& path() const { return disk_; }

 private:
  void Link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, disk_ / name);
  }
  DiskFolder top_;
  fs::path disk_;
};

struct NameCase {
  const char* dos_name;
  int code;
  const char* bytes;  // what the file holds, when it opens
};

// A link that stays inside the disk works; one that leads out, by an
// absolute target or by ".." past the root, anywhere on the way, is
// refused as a file that is no DOS file is (error 5).
const NameCase NameCases[] = {
    {"PLAIN.TXT", IoOk, "plain"},
    {"ALIAS.TXT", IoOk, "plain"},
    {"chain.txt", IoOk, "plain"},
    {"DOTS.TXT", IoOk, "plain"},
    {"DOCS\\BACK.TXT", IoOk, "plain"},
    {"DOCLINK\\MANUAL.DOC", IoOk, "manual"},
    {"doclink\\manual.doc", IoOk, "manual"},
    {"DOCDOT\\MANUAL.DOC", IoOk, "manual"},
    {"ABSOLUTE.TXT", DosAccessDenied, nullptr},
    {"README.TXT", DosAccessDenied, nullptr},
    {"ESCAPE.TXT", DosAccessDenied, nullptr},
    {"DOCS\\DEEP.TXT", DosAccessDenied, nullptr},
    {"ROOT\\etc\\passwd", DosAccessDenied, nullptr},
    {"ROOT\\ETC\\PASSWD", DosAccessDenied, nullptr},
    {"OUT\\SECRET.TXT", DosAccessDenied, nullptr},
    {"DOCS\\SNEAK\\OUTSIDE\\SECRET.TXT", DosAccessDenied, nullptr},
    {"LOOP1", DosAccessDenied, nullptr},
    {"FIFO.TXT", DosAccessDenied, nullptr},
    {"FIFOLINK.TXT", DosAccessDenied, nullptr},
    {"DOCLINK", DosAccessDenied, nullptr},
    {"DANGLING.TXT", DosFileNotFound, nullptr},
    {"NODIR\\X.TXT", DosPathNotFound, nullptr},
    {"PLAIN.TXT\\X", DosPathNotFound, nullptr},
    {"..\\OUTSIDE\\SECRET.TXT", DosPathNotFound, nullptr},  // ".." stays at the root
};

class BeneathTest : public testing::TestWithParam<Beneath> {};

TEST_P(BeneathTest, LinksWorkWhileTheyStayInsideTheDisk) {
  LinkedDisk disk;
  FolderSource source(disk.path(), GetParam());
  for (const NameCase& c : NameCases) {
    std::string bytes;
    EXPECT_EQ(ReadWhole(source, c.dos_name, 64, bytes), c.code) << c.dos_name;
    if (c.bytes != nullptr) {
      EXPECT_EQ(bytes, c.bytes) << c.dos_name;
    }
  }
}

// The folders on the way are looked at beneath the disk too: a folder link
// that leads out is no path, even to find a name's case in.
TEST_P(BeneathTest, ResolvingANameNeverListsAFolderOutside) {
  LinkedDisk disk;
  fs::path found;
  EXPECT_EQ(DosResolve(disk.path(), "ROOT\\ETC\\PASSWD", found, GetParam()), DosAccessDenied);
  EXPECT_EQ(DosResolve(disk.path(), "OUT\\secret.txt", found, GetParam()), DosAccessDenied);
  ASSERT_EQ(DosResolve(disk.path(), "doclink\\manual.doc", found, GetParam()), IoOk);
  EXPECT_EQ(found, disk.path() / "DOCLINK/MANUAL.DOC");
}

// The open itself, below the names: ".." past the root and absolute links
// fail with EXDEV, a loop with ELOOP, whichever way resolves.
TEST_P(BeneathTest, OpenBeneathRefusesWhatLeadsOut) {
  LinkedDisk disk;
  const int root = ::open(disk.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  const std::pair<const char*, int> cases[] = {
      {"..", EXDEV},           {"DOCS/../..", EXDEV},
      {"ESCAPE.TXT", EXDEV},   {"ROOT/etc/passwd", EXDEV},
      {"ABSOLUTE.TXT", EXDEV}, {"LOOP1", ELOOP},
      {"NOWHERE.TXT", ENOENT}, {"PLAIN.TXT/X", ENOTDIR},
      {"DOCS/SNEAK", EXDEV},   {"", 0},
      {"DOCS/..", 0},          {"DOCLINK/MANUAL.DOC", 0},
  };
  for (const auto& [path, error] : cases) {
    errno = 0;
    const int fd = OpenBeneath(root, path, O_RDONLY, GetParam());
    if (error == 0) {
      EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    } else {
      EXPECT_EQ(fd, -1) << path;
      EXPECT_EQ(errno, error) << path << ": " << std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
  }
  ::close(root);
}

// Renames anywhere on the system while a ".." is resolved (the kernel then
// cannot vouch for it and answers EAGAIN): a link that stays inside the disk
// still opens, every time.
TEST_P(BeneathTest, RenamesElsewhereNeverMakeALinkInsideFail) {
  LinkedDisk disk;
  DiskFolder elsewhere;
  elsewhere.Write("A", "a");
  std::atomic<bool> stop{false};
  std::thread renamer([&] {
    const std::string a = elsewhere.Path("A"), b = elsewhere.Path("B");
    while (!stop) {
      ::rename(a.c_str(), b.c_str());
      ::rename(b.c_str(), a.c_str());
    }
  });
  const int root = ::open(disk.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  int failed = 0;
  for (int i = 0; i < 2000; ++i) {
    for (const char* path : {"DOTS.TXT", "DOCS/BACK.TXT"}) {
      const int fd = OpenBeneath(root, path, O_RDONLY, GetParam());
      if (fd < 0) ++failed;
      if (fd >= 0) ::close(fd);
    }
  }
  stop = true;
  renamer.join();
  ::close(root);
  EXPECT_EQ(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, BeneathTest, testing::Values(Beneath::Kernel, Beneath::Walk),
                         [](const testing::TestParamInfo<Beneath>& param_info) {
                           return param_info.param == Beneath::Kernel ? "Openat2" : "Walk";
                         });

}  // namespace
}  // namespace qvd
