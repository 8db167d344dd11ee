#include "viewer/line_arena.h"

#include <algorithm>
#include <new>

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
  void* memory = ::operator new(want, std::nothrow);
  if (!memory) return false;
  auto* chunk = static_cast<Chunk*>(memory);
  chunk->older = newest_;
  newest_ = chunk;
  held_ += want;
  next_ = static_cast<std::byte*>(memory) + HeaderBytes;
  end_ = static_cast<std::byte*>(memory) + want;
  return true;
}

void LineArena::Release() {
  while (newest_) {
    Chunk* older = newest_->older;
    ::operator delete(newest_);
    newest_ = older;
  }
  held_ = 0;
  next_ = end_ = nullptr;
}

std::size_t LineArena::Room() const {
  return static_cast<std::size_t>(end_ - next_) + (limit_ - held_);
}

}  // namespace qvd
