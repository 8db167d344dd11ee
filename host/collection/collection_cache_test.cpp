// Tests of the records of a collection and of the index kept between runs.
#include "host/collection/collection_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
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

TEST(CollectionCache, AnIndexComesBackAsItWasKept) {
  DiskFolder temp;
  const std::string shelf = temp.Path("SHELF");
  fs::create_directories(shelf);
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", temp.Path("cache").c_str(), 1), 0);
  const std::vector<DiskParts> parts = Parts();
  CollectionIndex kept;
  kept.files.push_back({"GAMES/TIDE\tWTCH.ZIP", {1234, -5}, {parts[0]}});
  kept.files.push_back({"CD.ISO", {99, 1700000000123456789}, {parts[1], parts[2]}});
  kept.files.push_back({"NOTES.TXT", {7, 0}, {}});
  SaveCollectionIndex(shelf, kept);
  CollectionIndex loaded;
  ASSERT_TRUE(LoadCollectionIndex(shelf, loaded));
  ::unsetenv("XDG_CACHE_HOME");
  ASSERT_EQ(loaded.files.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(loaded.files[f].file, kept.files[f].file);
    EXPECT_EQ(loaded.files[f].stamp, kept.files[f].stamp);
    ASSERT_EQ(loaded.files[f].disks.size(), kept.files[f].disks.size());
  }
  ExpectSame(loaded.files[0].disks[0], parts[0]);
  ExpectSame(loaded.files[1].disks[0], parts[1]);
  ExpectSame(loaded.files[1].disks[1], parts[2]);
}

}  // namespace
}  // namespace qvd
