// The line list's memory on the host: the limit, large pages going over to
// small ones, and what was written kept through it all.
#include "host/memory/mapped_line_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace qvd {
namespace {

// Hands out pieces from the front of the memory, as the viewer's arena does.
struct Filler {
  Filler(MappedLineMemory& m, std::byte* b) : memory(m), base(b) {}
  MappedLineMemory& memory;
  std::byte* base;
  std::size_t used = 0;
  std::size_t held = 0;
  std::vector<unsigned char*> pieces;

  // One more piece written with its number, or false when refused.
  bool Fill(std::size_t piece) {
    if (held - used < piece) {
      held = memory.Grow(used, used + piece);
      if (held < used + piece) return false;
    }
    auto* room = reinterpret_cast<unsigned char*>(base + used);
    used += piece;
    pieces.push_back(room);
    std::memset(room, static_cast<int>(pieces.size() & 0xFF), piece);
    return true;
  }
};

TEST(MappedLineMemory, HoldsNoMoreThanItsLimitAndReleasesAtOnce) {
  MappedLineMemory memory;
  const std::size_t limit = 3u << 20, piece = 100'000;
  std::byte* const base = memory.Reserve(limit);
  ASSERT_NE(base, nullptr);
  Filler filler(memory, base);
  while (filler.Fill(piece)) {
  }
  EXPECT_GT(filler.used, 2u << 20);
  EXPECT_LE(filler.held, limit);
  EXPECT_GT(filler.used + piece, limit);
  EXPECT_LT(memory.Grow(filler.used, limit + 1), limit + 1);  // never beyond the limit
  memory.Release();
  EXPECT_EQ(memory.Grow(0, 1), 0u);  // nothing held until the next Reserve
}

// Large pages that every time come too slowly (no time is slow enough):
// the memory goes over to small pages with several helpers, and what the
// owner wrote stays as written up to the limit.
TEST(MappedLineMemory, GoesOverToSmallPagesAndKeepsWhatWasWritten) {
  MappedLineMemory memory(std::chrono::microseconds(-1));
  const std::size_t limit = 24u << 20, piece = 100'000;
  std::byte* const base = memory.Reserve(limit);
  ASSERT_NE(base, nullptr);
  Filler filler(memory, base);
  // The first helper starts once the memory holds a few MiB.
  while (!memory.OnSmallPages() && filler.Fill(piece)) {
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!memory.OnSmallPages() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(memory.OnSmallPages());
  while (filler.Fill(piece)) {
  }
  memory.Settle();
  EXPECT_LE(filler.held, limit);
  EXPECT_GT(filler.used + piece, limit);
  for (std::size_t i = 0; i < filler.pieces.size(); ++i) {
    const auto want = static_cast<unsigned char>((i + 1) & 0xFF);
    ASSERT_EQ(filler.pieces[i][0], want) << i;
    ASSERT_EQ(filler.pieces[i][piece / 2], want) << i;
    ASSERT_EQ(filler.pieces[i][piece - 1], want) << i;
  }
  memory.Release();
  EXPECT_FALSE(memory.OnSmallPages());
}

}  // namespace
}  // namespace qvd
