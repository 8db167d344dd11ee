// Tests of the records of a collection and of the index kept between runs.
#include "host/collection/collection_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk_folder.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// Records whose texts hold what the cache file escapes, CP437 bytes, empty
// texts and a damaged disk.
std::vector<DiskParts> Parts() {
  DiskParts zip;
  zip.place = "GAMES\\TIDE\tWTCH.ZIP";
  zip.file = "GAMES/TIDE\tWTCH.ZIP";
  zip.kind = DiskKind::Archive;
  zip.fields = {"Disk 2041: \x82\xB0", "back\\slash", "cr\rlf\nend", "README.TXT", "", "NONE"};
  DiskParts inside;
  inside.place = "CD.ISO\\UTILS\\A.IMG";
  inside.file = "CD.ISO";
  inside.inner = "UTILS\\A.IMG";
  inside.kind = DiskKind::ImageInArchive;
  inside.fields = {"A", "B", "C", "D", "E", "F"};
  DiskParts broken;
  broken.place = "CD.ISO\\BAD.ZIP";
  broken.file = "CD.ISO";
  broken.inner = "BAD.ZIP";
  broken.problem = "damaged archive (cut)";
  return {zip, inside, broken};
}

void ExpectSame(const CollectionDisk& d, const DiskParts& p) {
  EXPECT_EQ(d.place(), p.place);
  EXPECT_EQ(d.file(), p.file);
  EXPECT_EQ(d.inner(), p.inner);
  EXPECT_EQ(d.kind(), p.kind);
  EXPECT_EQ(d.problem(), p.problem);
  EXPECT_EQ(d.Readable(), p.problem.empty());
  for (int i = 0; i < DiskIdFields; ++i)
    EXPECT_EQ(d.field(i), p.fields[static_cast<std::size_t>(i)]) << p.place << " field " << i;
}

TEST(CollectionDisk, KeepsItsTextsAndSharesThemWithItsCopies) {
  for (const DiskParts& p : Parts()) {
    const CollectionDisk d(p);
    ExpectSame(d, p);
    const CollectionDisk copy = d;
    EXPECT_EQ(copy.place().data(), d.place().data());
    ExpectSame(d.WithProblem("gone"), [&] {
      DiskParts q = p;
      q.problem = "gone";
      return q;
    }());
  }
  ExpectSame(CollectionDisk(), DiskParts());
}

// XDG_CACHE_HOME pointed at a fresh folder, and a collection to key the index.
class CollectionCacheTest : public ::testing::Test {
 protected:
  CollectionCacheTest() {
    fs::create_directories(shelf_);
    ::setenv("XDG_CACHE_HOME", temp_.Path("cache").c_str(), 1);
  }
  ~CollectionCacheTest() override { ::unsetenv("XDG_CACHE_HOME"); }

  CollectionIndex Kept() const {
    const std::vector<DiskParts> parts = Parts();
    CollectionIndex kept;
    kept.files.push_back({"GAMES/TIDE\tWTCH.ZIP", {1234, -5}, {parts[0]}});
    kept.files.push_back({"CD.ISO", {99, 1700000000123456789}, {parts[1], parts[2]}});
    kept.files.push_back({"NOTES.TXT", {7, 0}, {}});
    return kept;
  }
  std::string Folder() const { return temp_.Path("cache/qvdmenu"); }
  std::string File() const { return CollectionIndexFile(shelf_); }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Written over in place, not truncated first: ext4 flushes a file truncated
  // to nothing and written again at its close, which would make the tests
  // of every offset slow.
  void Write(const std::string& path, const std::string& bytes) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    ::close(fd);
  }
  // Loads into an index that is not empty: nothing of a refused file may stay.
  bool Load(CollectionIndex& loaded, std::string* refusal = nullptr) const {
    loaded.files.assign(1, {"LEFT.OVER", {1, 1}, {}});
    return LoadCollectionIndex(shelf_, loaded, refusal);
  }

  DiskFolder temp_;
  std::string shelf_ = temp_.Path("SHELF");
};

TEST_F(CollectionCacheTest, AnIndexComesBackAsItWasKept) {
  // A folder made before with a wider mode, but writable by the user alone.
  fs::create_directories(Folder());
  fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const CollectionIndex kept = Kept();
  SaveCollectionIndex(shelf_, kept);
  CollectionIndex loaded;
  ASSERT_TRUE(Load(loaded));
  ASSERT_EQ(loaded.files.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(loaded.files[f].file, kept.files[f].file);
    EXPECT_EQ(loaded.files[f].stamp, kept.files[f].stamp);
    ASSERT_EQ(loaded.files[f].disks.size(), kept.files[f].disks.size());
  }
  const std::vector<DiskParts> parts = Parts();
  ExpectSame(loaded.files[0].disks[0], parts[0]);
  ExpectSame(loaded.files[1].disks[0], parts[1]);
  ExpectSame(loaded.files[1].disks[1], parts[2]);
  // The folder is the user's alone now, and nothing but the index is left in it.
  EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), {}), 1);
}

// Every way an index can be cut or damaged, at every byte of it: none gives
// a record, and the index is thrown away whole.
TEST_F(CollectionCacheTest, AnIndexCutOrDamagedAnywhereIsNotUsedAtAll) {
  SaveCollectionIndex(shelf_, Kept());
  const std::string whole = Read(File());
  ASSERT_GT(whole.size(), 300u);
  struct Damage {
    std::string what;
    std::string bytes;
  };
  std::vector<Damage> damages;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    damages.push_back({"cut at " + std::to_string(at), whole.substr(0, at)});
    for (const unsigned char mask : {0x01, 0x20, 0x80, 0xFF}) {
      std::string flipped = whole;
      flipped[at] = static_cast<char>(flipped[at] ^ mask);
      damages.push_back({"byte " + std::to_string(at) + " ^ " + std::to_string(mask), flipped});
    }
  }
  damages.push_back({"a record more after the end", whole + "F\tX.ZIP\t1\t1\n"});
  damages.push_back({"an empty line after the end", whole + "\n"});
  damages.push_back({"the end line twice", whole + whole.substr(whole.rfind("E\t"))});
  for (const Damage& d : damages) {
    Write(File(), d.bytes);
    CollectionIndex loaded;
    EXPECT_FALSE(Load(loaded)) << d.what;
    EXPECT_TRUE(loaded.files.empty()) << d.what;
  }
  Write(File(), whole);
  CollectionIndex loaded;
  EXPECT_TRUE(Load(loaded));
}

TEST_F(CollectionCacheTest, AnIndexOfAnotherCollectionOrAnOlderFormIsNotUsed) {
  SaveCollectionIndex(shelf_, Kept());
  const std::string whole = Read(File());
  const std::string other = temp_.Path("OTHER");
  fs::create_directories(other);
  Write(CollectionIndexFile(other), whole);
  CollectionIndex loaded;
  EXPECT_FALSE(LoadCollectionIndex(other, loaded));
  EXPECT_TRUE(loaded.files.empty());
  // The form before the end line: its records were trusted line by line.
  Write(File(), "qvdmenu collection index 1\nP\t" + fs::canonical(shelf_).string() +
                    "\nF\tNOTES.TXT\t7\t0\n");
  EXPECT_FALSE(Load(loaded));
}

// Links and a FIFO planted in the cache folder: the index is written to a
// file of its own and renamed into place, so nothing they point to is
// touched, and the reader neither follows them nor waits on the FIFO.
TEST_F(CollectionCacheTest, LinksAndAFifoInTheCacheFolderAreNotFollowed) {
  fs::create_directories(Folder());
  fs::permissions(Folder(), fs::perms::owner_all);
  const std::string victim = temp_.Path("victim");
  Write(victim, "precious\n");
  // The names the index was written under before, and the index's own.
  fs::create_symlink(victim, File() + "." + std::to_string(::getpid()) + ".new");
  fs::create_symlink(victim, File());
  CollectionIndex loaded;
  EXPECT_FALSE(Load(loaded));
  SaveCollectionIndex(shelf_, Kept());
  EXPECT_EQ(Read(victim), "precious\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File())));
  EXPECT_TRUE(Load(loaded));
  // An index that is a link to a whole index elsewhere is not read.
  fs::rename(File(), temp_.Path("elsewhere.index"));
  fs::create_symlink(temp_.Path("elsewhere.index"), File());
  EXPECT_FALSE(Load(loaded));
  fs::remove(File());
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  EXPECT_FALSE(Load(loaded));
  SaveCollectionIndex(shelf_, Kept());
  EXPECT_TRUE(Load(loaded));
}

// A cache folder that others may write to, or that is another user's: the
// kept index is not read, none is written, and one line says why.
TEST_F(CollectionCacheTest, ACacheFolderOthersMayWriteToIsNotUsed) {
  struct Case {
    std::string what;
    fs::perms mode;
    bool other_owner;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"group-writable", fs::perms::owner_all | fs::perms::group_all, false,
       "can be written by others"},
      {"writable by all", fs::perms::all, false, "can be written by others"},
      {"writable by all, sticky", fs::perms::all | fs::perms::sticky_bit, false,
       "can be written by others"},
      {"another user's", fs::perms::owner_all, true, "belongs to another user"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Folder());
    SaveCollectionIndex(shelf_, Kept());
    const std::string before = Read(File());
    ASSERT_FALSE(before.empty());
    fs::permissions(Folder(), c.mode);
    if (c.other_owner && ::chown(Folder().c_str(), 65534, 65534) != 0) {
      // Only root can give a folder away.
      ASSERT_NE(::geteuid(), 0u) << c.what;
      GTEST_SKIP() << "chown needs root: " << std::strerror(errno);
    }
    CollectionIndex loaded;
    std::string refusal;
    EXPECT_FALSE(Load(loaded, &refusal)) << c.what;
    EXPECT_TRUE(loaded.files.empty()) << c.what;
    EXPECT_EQ(refusal, "the cache folder " + Folder() + " " + c.reason + "; it is not used")
        << c.what;
    CollectionIndex changed = Kept();
    changed.files.pop_back();
    SaveCollectionIndex(shelf_, changed);
    EXPECT_EQ(Read(File()), before) << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), {}), 1) << c.what;
  }
}

}  // namespace
}  // namespace qvd
