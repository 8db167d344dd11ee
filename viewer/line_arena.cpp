// The viewer's arena: line nodes taken from large blocks and released in one step.
#include "viewer/line_arena.h"

#include <sys/mman.h>

#include <algorithm>

namespace qvd {

namespace {
std::size_t RoundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }
}  // namespace

void LineArena::Begin(std::size_t limit_bytes) {
  Release();
  limit_ = limit_bytes;
}

void* LineArena::Allocate(std::size_t bytes) {
  bytes = RoundUp(std::max<std::size_t>(bytes, 1), Alignment);
  if (static_cast<std::size_t>(end_ - next_) < bytes && !NewChunk(bytes)) return nullptr;
  void* room = next_;
  next_ += bytes;
  return room;
}

// Takes a chunk big enough for `bytes`: the usual size, less when the limit
// is near. The unused end of the previous chunk is given up.
bool LineArena::NewChunk(std::size_t bytes) {
  const std::size_t allowed = limit_ - held_;
  const std::size_t want = std::min(std::max(ChunkBytes, HeaderBytes + bytes), allowed);
  if (want < HeaderBytes + bytes) return false;
  void* memory = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
  // Large pages: a big file loads with far fewer page faults.
  if (want >= HugePageBytes) ::madvise(memory, want, MADV_HUGEPAGE);
#endif
  auto* chunk = static_cast<Chunk*>(memory);
  chunk->older = newest_;
  chunk->bytes = want;
  newest_ = chunk;
  held_ += want;
  next_ = static_cast<std::byte*>(memory) + HeaderBytes;
  end_ = static_cast<std::byte*>(memory) + want;
  return true;
}

void LineArena::Release() {
  while (newest_) {
    Chunk* older = newest_->older;
    ::munmap(newest_, newest_->bytes);
    newest_ = older;
  }
  held_ = 0;
  next_ = end_ = nullptr;
}

std::size_t LineArena::Room() const {
  return static_cast<std::size_t>(end_ - next_) + (limit_ - held_);
}

}  // namespace qvd
