// The memory of one viewing's line list: one range the machine gives (see
// pc/line_memory.h), handed out from the front, all released in one step.
// The arena never holds more than the limit it was started with, and refused
// room is an answer (nullptr), not a failure of the program.
#pragma once

#include <cstddef>
#include <memory>

#include "pc/line_memory.h"

namespace qvd {

class LineArena {
 public:
  LineArena() = default;
  ~LineArena() { Release(); }
  LineArena(const LineArena&) = delete;
  LineArena& operator=(const LineArena&) = delete;

  // The allocation point: releases anything still held and allows at most
  // `limit_bytes` from `memory`, the arena's own from here on.
  void Begin(std::unique_ptr<LineMemory> memory, std::size_t limit_bytes);

  // What is handed out follows what was handed out before, byte after byte:
  // its users keep no alignment.
  static constexpr std::size_t Alignment = 1;

  // `bytes` of room, or nullptr when the limit or the system refuses them.
  void* Allocate(std::size_t bytes) {
    if ((!next_ || static_cast<std::size_t>(usable_end_ - next_) < bytes) && !Grow(bytes))
      return nullptr;
    void* room = next_;
    next_ += bytes;
    return room;
  }

  // Says that no more room will be asked for until the next Begin.
  void Settle();

  // Releases everything at once.
  void Release();

  // Bytes that may still be handed out.
  std::size_t Room() const { return limit_ - static_cast<std::size_t>(next_ - base_); }

  // Bytes of the range made usable so far.
  std::size_t BytesHeld() const { return static_cast<std::size_t>(usable_end_ - base_); }

 private:
  bool Grow(std::size_t bytes);

  std::unique_ptr<LineMemory> memory_;
  std::size_t limit_ = 0;
  std::byte* base_ = nullptr;        // the range's start
  std::byte* usable_end_ = nullptr;  // readable and writable up to here
  std::byte* next_ = nullptr;        // the first byte not handed out
};

}  // namespace qvd
