// Several readers of one disk: each is told of the damage its own read met,
// not of another's.
#include "host/disk/locked_disk.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qvd {
namespace {

// A disk of two files: BAD.TXT fails every read, naming itself damaged (as
// an archive names its last failed read), GOOD.TXT reads one byte.
class TwoFiles final : public ListedDisk {
 public:
  int Open(std::string_view name, int& handle) override {
    handle = name == "BAD.TXT" ? 1 : 2;
    return 0;
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    got = 0;
    if (handle == 1) {
      last_damage_ = "BAD.TXT: CRC mismatch";
      return 100;
    }
    if (want > 0) buffer[got++] = 'x';
    return 0;
  }
  int Close(int) override { return 0; }
  std::string Damage() const override { return last_damage_; }
  int List(std::string_view, std::vector<DiskEntry>& entries) override {
    entries.clear();
    return 0;
  }

 private:
  std::string last_damage_;
};

int ReadOnce(ListedDisk& disk, const char* name) {
  int handle = 0;
  disk.Open(name, handle);
  uint8_t byte = 0;
  std::size_t got = 0;
  const int code = disk.Read(handle, &byte, 1, got);
  disk.Close(handle);
  return code;
}

TEST(LockedDisk, EachReaderIsToldOfItsOwnDamageOnly) {
  auto shared = std::make_shared<SharedDisk>(std::make_unique<TwoFiles>());
  LockedDisk bad_reader(shared), good_reader(shared);
  EXPECT_EQ(ReadOnce(bad_reader, "BAD.TXT"), 100);
  EXPECT_EQ(ReadOnce(good_reader, "GOOD.TXT"), 0);
  EXPECT_EQ(bad_reader.Damage(), "BAD.TXT: CRC mismatch");
  // The disk's own last damage is the bad reader's; the good reader met none.
  EXPECT_EQ(shared->disk->Damage(), "BAD.TXT: CRC mismatch");
  EXPECT_EQ(good_reader.Damage(), "");
}

TEST(LockedDisk, ReadersInThreadsOfTheirOwn) {
  auto shared = std::make_shared<SharedDisk>(std::make_unique<TwoFiles>());
  std::vector<std::thread> threads;
  std::vector<std::string> damage(8);
  for (std::size_t t = 0; t < damage.size(); ++t) {
    threads.emplace_back([&, t] {
      LockedDisk reader(shared);
      for (int i = 0; i < 200; ++i) ReadOnce(reader, t % 2 == 0 ? "BAD.TXT" : "GOOD.TXT");
      damage[t] = reader.Damage();
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < damage.size(); ++t)
    EXPECT_EQ(damage[t], t % 2 == 0 ? "BAD.TXT: CRC mismatch" : "") << t;
}

}  // namespace
}  // namespace qvd
