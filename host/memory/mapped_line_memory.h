// The line list's memory on the host: one mapped range of address space on
// large pages, opened in steps and faulted in ahead by helper threads, all
// unmapped in one step.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "pc/line_memory.h"

namespace qvd {

class MappedLineMemory final : public LineMemory {
 public:
  // Faulting a large page in takes a fraction of a millisecond where the
  // system has the memory at hand. Where it must first fetch it (a virtual
  // machine whose host took back the guest's free memory), one takes many
  // milliseconds, far more than its 512 small pages, which the system
  // takes from memory it has at hand; a piece slower than this ends the
  // large pages.
  static constexpr std::chrono::microseconds SlowLargePiece{4000};

  explicit MappedLineMemory(std::chrono::microseconds slow_large_piece = SlowLargePiece)
      : slow_large_piece_(slow_large_piece) {}
  ~MappedLineMemory() override { Release(); }

  std::byte* Reserve(std::size_t limit) override;
  std::size_t Grow(std::size_t used, std::size_t needed) override;
  // Memory is no longer readied ahead: the helpers end.
  void Settle() override;
  void Release() override;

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
  // range is on small pages, this many helpers share the work, each taking
  // the next large-page-sized piece.
  static constexpr int SmallPageHelpers = 3;

  void StartHelpers();                  // with mutex_ held
  void FaultIn();                       // the helper threads' work
  void UseSmallPages(std::byte* from);  // with mutex_ held

  std::size_t limit_ = 0;
  std::byte* mapping_ = nullptr;  // the whole reservation, as mapped
  std::size_t mapped_ = 0;
  std::byte* base_ = nullptr;        // its start on a large-page boundary
  std::byte* usable_end_ = nullptr;  // readable and writable up to here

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
