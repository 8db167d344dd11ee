// The scan behind the browser, in its thread, with the index it keeps.
#include "collection/disk_feed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "disk_folder.h"
#include "host/collection/collection_cache.h"
#include "linked_modules.h"
#include "test_disks.h"

namespace qvd {
namespace {

namespace fs = std::filesystem;

// XDG_CACHE_HOME pointed at a fresh folder while a test runs.
struct CacheHome {
  DiskFolder folder;
  std::string before;
  bool had = false;
  CacheHome() {
    // The old value is copied at once, because the pointer from getenv need not stay good after
    // setenv.
    if (const char* v = std::getenv("XDG_CACHE_HOME")) {
      before = v;
      had = true;
    }
    ::setenv("XDG_CACHE_HOME", folder.path().c_str(), 1);
  }
  ~CacheHome() {
    // A variable that was not set before is removed again; setting it to an empty text would leave
    // it set.
    if (had) {
      ::setenv("XDG_CACHE_HOME", before.c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
};

std::vector<std::string> Places(const std::vector<CollectionDisk>& disks) {
  std::vector<std::string> places;
  for (const CollectionDisk& d : disks) places.emplace_back(d.place());
  return places;
}

TEST(ScanFeed, ScansInItsThreadKeepsTheIndexAndASecondOpenHasItAll) {
  CacheHome cache;
  DiskFolder shelf;
  for (const char* name : {"A", "B", "C"}) {
    fs::create_directories(shelf.Path(name));
    shelf.WriteLines(std::string(name) + "/DISKID.QVD",
                     {std::string("Disk ") + name, "", "", "NONE", "GO", "NONE"});
  }
  const std::vector<std::string> all = {"A", "B", "C"};
  {
    ScanFeed feed(shelf.path().string(), LinkedArchiveModule);
    EXPECT_TRUE(feed.WaitForFirst());
    // The wait comes before Update so that a single call gives the final list and answers false.
    feed.WaitForEnd();
    std::vector<CollectionDisk> disks;
    EXPECT_FALSE(feed.Update(disks));
    EXPECT_EQ(Places(disks), all);
    EXPECT_EQ(feed.Error(), "");
  }
  EXPECT_TRUE(fs::exists(CollectionIndexFile(shelf.path().string())));
  // A disk that went since: the kept list shows at once, the scan's replaces it.
  fs::remove_all(shelf.Path("B"));
  ScanFeed again(shelf.path().string(), LinkedArchiveModule);
  std::vector<CollectionDisk> disks;
  // The answer is not checked here, only the list: it still has B, whose folder is gone, so it can
  // only come from the kept index.
  again.Update(disks);
  EXPECT_EQ(Places(disks), all);
  again.WaitForEnd();
  // The same vector goes in again with its three disks; the scan's list must replace them rather
  // than add to them, or B would remain.
  EXPECT_FALSE(again.Update(disks));
  EXPECT_EQ(Places(disks), (std::vector<std::string>{"A", "C"}));
}

// How far the scan has come, for the start's line: each entry of the
// folders walked counts once; the path as classified comes back whole.
TEST(ScanFeed, CountsTheEntriesLookedAtAndGivesBackThePathAsClassified) {
  CacheHome cache;
  DiskFolder shelf;
  fs::create_directories(shelf.Path("GAMES/A"));
  shelf.WriteLines("GAMES/A/DISKID.QVD", {"Disk A", "", "", "NONE", "GO", "NONE"});
  shelf.Write("GAMES/notes.txt", "not a disk");
  shelf.Write("readme.txt", "not a disk");
  PathClass classified = ClassifyPath(shelf.path().string(), LinkedArchiveModule);
  ASSERT_EQ(classified.kind, PathKind::Collection);
  ScanFeed feed(shelf.path().string(), LinkedArchiveModule, std::move(classified));
  feed.WaitForEnd();
  // GAMES and readme.txt at the top, A and notes.txt in GAMES.
  EXPECT_EQ(feed.Looked(), 4u);
  const std::optional<PathClass> back = feed.TakeClassified();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->kind, PathKind::Collection);
  EXPECT_FALSE(feed.TakeClassified().has_value());
}

TEST(ScanFeed, ACollectionThatCannotBeReadEndsWithItsError) {
  CacheHome cache;
  ScanFeed feed("/nonexistent/shelf", LinkedArchiveModule);
  // False means that the scan ended without a disk, so this call is also the wait that has to come
  // before Error is read.
  EXPECT_FALSE(feed.WaitForFirst());
  EXPECT_EQ(feed.Error(), "/nonexistent/shelf: No such file or directory");
}

}  // namespace
}  // namespace qvd
