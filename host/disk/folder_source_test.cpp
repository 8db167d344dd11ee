// DOS names on a host folder, and its files read through the DOS calls.
#include "host/disk/folder_source.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "disk_folder.h"

namespace qvd {
namespace {

// Checks how DOS names find host files and what opening, reading and closing them returns, against
// scratch folders filled by each test. The first test runs a table of names through DosResolve and
// compares the error code and, on success, the path found. The second takes one handle from open
// through reads to close, then uses it again to see it refused. The last puts different kinds of
// directory entry in one folder and expects only regular files, direct or through a link, to open.
// Codes are written as bare DOS numbers, so a changed constant would show here.
TEST(DosNames, MatchAsDosDoes) {
  DiskFolder disk;
  disk.Write("diskid.qvd", "x");
  disk.Write("Docs/Readme.Txt", "x");
  disk.Write("README.TXT", "x");
  disk.Write("readme.txt", "y");
  struct Case {
    const char* dos_name;
    int code;
    const char* found;  // relative to the disk, when found
  } cases[] = {
      {"DISKID.QVD", 0, "diskid.qvd"},
      {"DiskId.Qvd", 0, "diskid.qvd"},
      {"DOCS\\README.TXT", 0, "Docs/Readme.Txt"},
      {"docs/readme.txt", 0, "Docs/Readme.Txt"},
      {"readme.txt", 0, "readme.txt"},  // an exact match wins over another case
      {"README.TXT", 0, "README.TXT"},
      {"MISSING.TXT", 2, nullptr},
      {"", 2, nullptr},
      {"NOWHERE\\README.TXT", 3, nullptr},
      {"DISKID.QVD\\X", 3, nullptr},
      // The folder is a closed world: its root, its drive, DOS's trimming.
      {"\\DISKID.QVD", 0, "diskid.qvd"},
      {"A:\\DOCS\\README.TXT", 0, "Docs/Readme.Txt"},
      {"b:diskid.qvd", 0, "diskid.qvd"},
      {"DISKID.QVD ", 0, "diskid.qvd"},
      {"DISKID  .QVD  ", 0, "diskid.qvd"},
      {"DOCS\\..\\DISKID.QVD", 0, "diskid.qvd"},
      {"..\\..\\DISKID.QVD", 0, "diskid.qvd"},
      {"\\etc\\passwd", 3, nullptr},
      {"..\\..\\..\\..\\etc\\passwd", 3, nullptr},
      {"/etc/passwd", 3, nullptr},
      {"C:\\DISKID.QVD", 3, nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::path found;
    EXPECT_EQ(DosResolve(disk.path(), c.dos_name, found), c.code) << c.dos_name;
    if (c.found) {
      // The path found carries the host's spelling and not the caller's: DOCS\README.TXT must come
      // back as Docs/Readme.Txt.
      EXPECT_EQ(found, disk.path() / c.found) << c.dos_name;
    }
  }
}

TEST(FolderSource, ReadsTheFileADosNameMeans) {
  DiskFolder disk;
  disk.Write("Docs/Readme.Txt", "hello, disk");
  std::filesystem::create_directory(disk.path() / "SUB");
  FolderSource source(disk.path());
  int handle = -1;
  ASSERT_EQ(source.Open("DOCS\\README.TXT", handle), 0);
  // Smaller than the file on purpose: the 11 bytes come as 8, then 3, then 0, and the empty read
  // ends the loop.
  uint8_t buffer[8];
  std::size_t got = 0;
  std::string read;
  do {
    ASSERT_EQ(source.Read(handle, buffer, sizeof buffer, got), 0);
    read.append(reinterpret_cast<const char*>(buffer), got);
  } while (got > 0);
  EXPECT_EQ(read, "hello, disk");
  EXPECT_EQ(source.Close(handle), 0);
  // Close has taken the number out of the source's set, so both calls fail on the lookup and never
  // reach a host descriptor that may by now belong to something else.
  EXPECT_EQ(source.Read(handle, buffer, sizeof buffer, got), 103);  // closed
  EXPECT_EQ(source.Close(handle), 103);
  EXPECT_EQ(source.Open("SUB", handle), 5);  // a folder is no file
  EXPECT_EQ(source.Open("NONE.TXT", handle), 2);
}

// Only regular files open. The FIFO has no writer, so an open that waited
// would never come back.
TEST(DosNames, WhatIsNotARegularFileIsAccessDenied) {
  DiskFolder disk;
  namespace fs = std::filesystem;
  ASSERT_EQ(::mkfifo((disk.path() / "FIFO.TXT").c_str(), 0644), 0);
  fs::create_directory(disk.path() / "FOLDER.TXT");
  fs::create_symlink("/dev/zero", disk.path() / "ZERO.TXT");
  // ZERO.TXT leads to a device outside the folder and LINK.TXT to the FIFO inside it; both must
  // end in 5.
  fs::create_symlink(disk.path() / "FIFO.TXT", disk.path() / "LINK.TXT");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (disk.path() / "SOCKET.TXT").string();
  // The address holds a path of limited length. A longer scratch path would be cut short by the
  // copy and the socket bound under another name, so the test stops here instead.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  sock_path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  disk.Write("PLAIN.TXT", "x");
  // The target is relative, so the link stays inside the folder and opens like the file itself.
  fs::create_symlink("PLAIN.TXT", disk.path() / "ALIAS.TXT");
  const std::pair<const char*, int> cases[] = {
      {"FIFO.TXT", 5},   {"FOLDER.TXT", 5}, {"ZERO.TXT", 5},  {"LINK.TXT", 5},
      {"SOCKET.TXT", 5}, {"PLAIN.TXT", 0},  {"ALIAS.TXT", 0},
  };
  FolderSource source(disk.path());
  for (const auto& [name, code] : cases) {
    int handle = -1;
    EXPECT_EQ(source.Open(name, handle), code) << name;
    if (code == 0) {
      EXPECT_EQ(source.Close(handle), 0) << name;
    }
  }
  ::close(sock);
}

}  // namespace
}  // namespace qvd
