// The memory of one viewing's line list: one range of address space, made
// usable in steps and handed out from the front, all released in one step.
// The arena never holds more than the limit it was started with, and refused
// room is an answer (nullptr), not a failure of the program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace qvd {

class LineArena {
 public:
  // Faulting a large page in takes a fraction of a millisecond where the
  // system has the memory at hand. Where it must first fetch it (a virtual
  // machine whose host took back the guest's free memory), one takes many
  // milliseconds, far more than its 512 small pages, which the system
  // takes from memory it has at hand; a piece slower than this ends the
  // large pages.
  static constexpr std::chrono::microseconds SlowLargePiece{4000};

  explicit LineArena(std::chrono::microseconds slow_large_piece = SlowLargePiece)
      : slow_large_piece_(slow_large_piece) {}
  ~LineArena() { Release(); }
  LineArena(const LineArena&) = delete;
  LineArena& operator=(const LineArena&) = delete;

  // The allocation point: releases anything still held and allows at most
  // `limit_bytes` from here on.
  void Begin(std::size_t limit_bytes);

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

  // Says that no more room will be asked for until the next Begin: memory is
  // no longer readied ahead of the allocations.
  void Settle();

  // Releases everything at once.
  void Release();

  // Bytes that may still be handed out.
  std::size_t Room() const { return limit_ - static_cast<std::size_t>(next_ - base_); }

  // Bytes of the range made usable so far.
  std::size_t BytesHeld() const { return static_cast<std::size_t>(usable_end_ - base_); }

  // True once large pages came too slowly and the rest of the range was
  // given small ones.
  bool OnSmallPages() {
    std::lock_guard lock(mutex_);
    return small_pages_;
  }

 private:
  static constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
  // The range is made usable a large page at a time, and this much further
  // ahead of what is handed out...
  static constexpr std::size_t AheadBytes = std::size_t{4} << 20;
  // ...which a helper thread faults in while the owner fills what it has,
  // once the arena holds this much: the kernel's clearing of fresh pages
  // then runs beside the loading instead of in it.
  static constexpr std::size_t HelperFromBytes = std::size_t{4} << 20;
  // Small pages fault in several times slower than large ones: once the
  // arena is on small pages, this many helpers share the work, each taking
  // the next large-page-sized piece.
  static constexpr int SmallPageHelpers = 3;

  bool Reserve();
  bool Grow(std::size_t bytes);
  void StartHelpers();                  // with mutex_ held
  void FaultIn();                       // the helper threads' work
  void UseSmallPages(std::byte* from);  // with mutex_ held

  std::size_t limit_ = 0;
  std::byte* mapping_ = nullptr;  // the whole reservation, as mapped
  std::size_t mapped_ = 0;
  std::byte* base_ = nullptr;        // its start on a large-page boundary
  std::byte* usable_end_ = nullptr;  // readable and writable up to here
  std::byte* next_ = nullptr;        // the first byte not handed out

  const std::chrono::microseconds slow_large_piece_;
  std::thread helpers_[SmallPageHelpers];
  int helper_count_ = 0;
  std::mutex mutex_;  // guards the four below, shared with the helpers
  std::condition_variable changed_;
  std::byte* fault_end_ = nullptr;   // the helpers fault in up to here
  std::byte* fault_next_ = nullptr;  // the first byte no helper has taken
  bool small_pages_ = false;         // large pages were slow: the rest is on small ones
  bool settled_ = false;
};

}  // namespace qvd
