// The memory of one viewing's line list: big chunks mapped from the system
// and handed out from the front, all released in one step. The arena never holds more than the limit
// it was started with, and a refused chunk is an answer (nullptr), not a
// failure of the program.
#pragma once

#include <cstddef>

namespace qvd {

class LineArena {
 public:
  LineArena() = default;
  ~LineArena() { Release(); }
  LineArena(const LineArena&) = delete;
  LineArena& operator=(const LineArena&) = delete;

  // The allocation point: releases anything still held and allows at most
  // `limit_bytes` from here on, chunk headers included.
  void Begin(std::size_t limit_bytes);

  // Everything handed out is aligned for pointers and 64-bit integers.
  static constexpr std::size_t Alignment = 8;

  // `bytes` of room, or nullptr when the limit or
  // the system refuses them.
  void* Allocate(std::size_t bytes);

  // Releases every chunk at once.
  void Release();

  // Bytes that may still be handed out: the unused end of the current chunk
  // and what the limit still allows for new chunks.
  std::size_t Room() const;

  // Bytes of the chunks held from the system.
  std::size_t BytesHeld() const { return held_; }

 private:
  struct Chunk {
    Chunk* older;
    std::size_t bytes;
  };
  static constexpr std::size_t HeaderBytes = (sizeof(Chunk) + Alignment - 1) / Alignment * Alignment;
  static constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
  static constexpr std::size_t ChunkBytes = std::size_t{8} << 20;

  bool NewChunk(std::size_t bytes);

  Chunk* newest_ = nullptr;
  std::size_t limit_ = 0;
  std::size_t held_ = 0;
  std::byte* next_ = nullptr;  // free room of the newest chunk
  std::byte* end_ = nullptr;
};

}  // namespace qvd
