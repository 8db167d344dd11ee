// HeldFiles over a disk that counts what is asked of it and can fail a
// read: each file comes from the disk once, and every open of it gets the
// same bytes and the same error.
#include "check/held_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/io_errors.h"

namespace qvd {
namespace {

class CountingDisk : public DiskSource {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, int> opens;
  uint64_t bytes_read = 0;
  int open_handles = 0;
  // The file whose first read fails (and whose later reads, on a new open,
  // would not): as a damaged archive entry may answer.
  std::string fails_once;
  std::size_t most = SIZE_MAX;  // the most one read gives

  int Open(std::string_view dos_name, int& handle) override {
    const std::string name(dos_name);
    ++opens[name];
    if (!files.contains(name)) return DosFileNotFound;
    handle = next_++;
    open_[handle] = {name, 0};
    ++open_handles;
    return IoOk;
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    got = 0;
    auto& [name, at] = open_.at(handle);
    if (name == fails_once && !failed_) {
      failed_ = true;
      return RtDiskReadError;
    }
    const std::string& bytes = files.at(name);
    got = std::min({want, most, bytes.size() - at});
    std::copy_n(bytes.data() + at, got, buffer);
    at += got;
    bytes_read += got;
    return IoOk;
  }
  int Close(int handle) override {
    open_.erase(handle);
    --open_handles;
    return IoOk;
  }

 private:
  std::map<int, std::pair<std::string, std::size_t>> open_;
  int next_ = 1;
  bool failed_ = false;
};

// Reads a file through `held` in pieces of `piece` bytes: its bytes, and the
// code of the read that ended it.
std::pair<std::string, int> ReadAll(HeldFiles& held, std::string_view name, std::size_t piece) {
  int handle = 0;
  const int open = held.Open(name, handle);
  if (open != IoOk) return {"", open};
  std::string out;
  std::vector<uint8_t> buffer(piece);
  int code = IoOk;
  for (;;) {
    std::size_t got = 0;
    code = held.Read(handle, buffer.data(), piece, got);
    if (code != IoOk || got == 0) break;
    out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  held.Close(handle);
  return {out, code};
}

std::string Bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(HeldFiles, EachFileComesFromTheDiskOnce) {
  CountingDisk disk;
  disk.files = {{"README.TXT", Bytes(200000)}, {"GAME.EXE", "MZ"}};
  {
    HeldFiles held(disk, 1 << 20);
    // Two spellings, pieces small and large, one open beside another and
    // one that stops early: the disk sees one open and each byte once.
    EXPECT_EQ(ReadAll(held, "README.TXT", 7).first, disk.files["README.TXT"]);
    EXPECT_EQ(ReadAll(held, "a:\\readme.txt", 100000).first, disk.files["README.TXT"]);
    int first = 0, second = 0;
    ASSERT_EQ(held.Open("README.TXT", first), IoOk);
    ASSERT_EQ(held.Open("README.TXT", second), IoOk);
    uint8_t a[10], b[10];
    std::size_t got = 0;
    EXPECT_EQ(held.Read(first, a, 10, got), IoOk);
    EXPECT_EQ(held.Read(first, a, 10, got), IoOk);
    EXPECT_EQ(held.Read(second, b, 10, got), IoOk);
    EXPECT_EQ(std::string(b, b + 10), "abcdefghij");
    held.Close(first);
    held.Close(second);
    EXPECT_EQ(held.OpenError("GAME.EXE"), IoOk);
    EXPECT_EQ(held.OpenError("game.exe"), IoOk);
    EXPECT_EQ(held.OpenError("GONE.TXT"), DosFileNotFound);
    int gone = 0;
    EXPECT_EQ(held.Open("GONE.TXT", gone), DosFileNotFound);
  }
  EXPECT_EQ(disk.opens["README.TXT"], 1);
  EXPECT_EQ(disk.opens["GONE.TXT"], 1);
  EXPECT_LE(disk.opens["GAME.EXE"], 1);
  EXPECT_EQ(disk.bytes_read, 200000u);
  EXPECT_EQ(disk.open_handles, 0);  // every open of the disk closed
}

// Short reads from the disk fill the held blocks across their boundaries.
TEST(HeldFiles, ShortReadsOfTheDiskFillTheBlocks) {
  for (const std::size_t most : {std::size_t{1}, std::size_t{1000}, std::size_t{65537}}) {
    CountingDisk disk;
    disk.most = most;
    disk.files = {{"A.TXT", Bytes(140000)}};
    HeldFiles held(disk, 1 << 20);
    EXPECT_EQ(ReadAll(held, "A.TXT", 65535).first, disk.files["A.TXT"]) << most;
    EXPECT_EQ(ReadAll(held, "A.TXT", 3).first, disk.files["A.TXT"]) << most;
    EXPECT_EQ(disk.bytes_read, 140000u) << most;
  }
}

// A read that fails once fails for every reader, at the same place: the
// answer does not hang on which question was asked first.
TEST(HeldFiles, AFailedReadIsTheAnswerForEveryOpen) {
  CountingDisk disk;
  disk.files = {{"MANUAL.DOC", Bytes(1000)}};
  disk.fails_once = "MANUAL.DOC";
  HeldFiles held(disk, 1 << 20);
  const auto first = ReadAll(held, "MANUAL.DOC", 100);
  const auto second = ReadAll(held, "MANUAL.DOC", 512);
  EXPECT_EQ(first.second, RtDiskReadError);
  EXPECT_EQ(second, first);
}

// Past the ceiling a file ends, and the ceiling is told as reached only for
// a file that had more.
TEST(HeldFiles, CeilingEndsAFileAndIsToldOnce) {
  struct Case {
    std::size_t size;
    bool reached;
  };
  for (const Case c : {Case{999, false}, Case{1000, false}, Case{1001, true}, Case{5000, true}}) {
    CountingDisk disk;
    disk.files = {{"BIG.TXT", Bytes(c.size)}};
    HeldFiles held(disk, 1000);
    const auto [bytes, code] = ReadAll(held, "BIG.TXT", 300);
    EXPECT_EQ(bytes, Bytes(std::min<std::size_t>(c.size, 1000))) << c.size;
    EXPECT_EQ(code, IoOk);
    EXPECT_EQ(held.TakeCeilingReached(), c.reached) << c.size;
    EXPECT_FALSE(held.TakeCeilingReached());
    EXPECT_EQ(ReadAll(held, "BIG.TXT", 4096).first.size(), std::min<std::size_t>(c.size, 1000));
    EXPECT_EQ(held.TakeCeilingReached(), c.reached) << c.size;
    EXPECT_EQ(disk.opens["BIG.TXT"], 1);
  }
}

// The bytes kept of all files stay within the ceiling: a file no one holds
// open is let go for the next, and read anew if asked for again.
TEST(HeldFiles, KeepsNoMoreThanTheCeilingOfAllFiles) {
  CountingDisk disk;
  disk.files = {{"ONE.TXT", Bytes(800)}, {"TWO.TXT", Bytes(800)}};
  HeldFiles held(disk, 1000);
  EXPECT_EQ(ReadAll(held, "ONE.TXT", 100).first, Bytes(800));
  EXPECT_EQ(ReadAll(held, "TWO.TXT", 100).first, Bytes(800));
  EXPECT_EQ(ReadAll(held, "ONE.TXT", 100).first, Bytes(800));
  EXPECT_EQ(disk.opens["ONE.TXT"], 2);
  EXPECT_EQ(disk.opens["TWO.TXT"], 1);
}

}  // namespace
}  // namespace qvd
