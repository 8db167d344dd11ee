// The line list's memory on the host: mmap, madvise and helper threads.
#include "host/memory/mapped_line_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace qvd {

namespace {
std::size_t RoundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }
}  // namespace

// Reserves address space for the whole limit without making it usable: no
// memory is committed until Grow opens it, so a large limit costs nothing.
// The range starts on a large-page boundary so that all of it can be backed
// by large pages.
std::byte* MappedLineMemory::Reserve(std::size_t limit) {
  Release();
  limit_ = limit;
  const std::size_t want = RoundUp(limit_, HugePageBytes) + HugePageBytes;
  void* memory =
      ::mmap(nullptr, want, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  mapping_ = static_cast<std::byte*>(memory);
  mapped_ = want;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  base_ = mapping_ + (RoundUp(start, HugePageBytes) - start);
  usable_end_ = base_;
  std::lock_guard lock(mutex_);
  fault_next_ = fault_end_ = base_;
#ifdef MADV_HUGEPAGE
  // Large pages: a big file loads with far fewer page faults.
  ::madvise(base_, mapped_ - static_cast<std::size_t>(base_ - mapping_), MADV_HUGEPAGE);
#endif
  return base_;
}

// Makes room up to `needed`, and a little beyond, within the limit.
std::size_t MappedLineMemory::Grow(std::size_t used, std::size_t needed) {
  const std::size_t held = static_cast<std::size_t>(usable_end_ - base_);
  if (!mapping_ || needed > limit_) return held;
  if (needed <= held) return held;
  const std::size_t want = std::min(RoundUp(needed, HugePageBytes) + AheadBytes, limit_);
  if (::mprotect(usable_end_, want - held, PROT_READ | PROT_WRITE) != 0) return held;
  usable_end_ = base_ + want;
#ifdef MADV_POPULATE_WRITE
  std::lock_guard lock(mutex_);
  fault_end_ = usable_end_;
  if (used >= HelperFromBytes) StartHelpers();
  changed_.notify_all();
#else
  (void)used;
#endif
  return want;
}

// One helper on large pages, which fault in far faster than the owner
// fills them; more on small pages.
void MappedLineMemory::StartHelpers() {
  const int want = small_pages_ ? SmallPageHelpers : 1;
  while (!settled_ && helper_count_ < want)
    helpers_[helper_count_++] = std::thread([this] { FaultIn(); });
}

// Faults in the usable range as it grows: the pages are cleared here, and
// the owner's first writes find them ready. Only page tables change, never
// a byte of what the owner wrote, so the threads need no other order. Each
// helper takes the next piece up to a large-page boundary. Should the
// system refuse, the owner's writes fault the pages in as usual.
void MappedLineMemory::FaultIn() {
#ifdef MADV_POPULATE_WRITE
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return settled_ || fault_end_ > fault_next_; });
    if (settled_) return;
    std::byte* const from = fault_next_;
    const std::size_t boundary = RoundUp(static_cast<std::size_t>(from - base_) + 1, HugePageBytes);
    std::byte* const end = std::min(fault_end_, base_ + boundary);
    fault_next_ = end;
    const bool large = !small_pages_;
    lock.unlock();
    const auto began = std::chrono::steady_clock::now();
    const bool faulted =
        ::madvise(from, static_cast<std::size_t>(end - from), MADV_POPULATE_WRITE) == 0;
    const bool slow = std::chrono::steady_clock::now() - began > slow_large_piece_;
    lock.lock();
    if (!faulted) return;
    if (large && slow && !small_pages_) UseSmallPages(end);
  }
#endif
}

// The rest of the range, from `from` on, gets small pages, and more helpers
// start.
void MappedLineMemory::UseSmallPages(std::byte* from) {
  small_pages_ = true;
#ifdef MADV_NOHUGEPAGE
  ::madvise(from, static_cast<std::size_t>(mapping_ + mapped_ - from), MADV_NOHUGEPAGE);
#endif
  StartHelpers();
}

void MappedLineMemory::Settle() {
  {
    std::lock_guard lock(mutex_);
    settled_ = true;
    changed_.notify_all();
  }
  for (int i = 0; i < helper_count_; ++i) helpers_[i].join();
  helper_count_ = 0;
}

void MappedLineMemory::Release() {
  Settle();
  if (mapping_) ::munmap(mapping_, mapped_);
  mapping_ = base_ = usable_end_ = nullptr;
  mapped_ = 0;
  std::lock_guard lock(mutex_);
  fault_end_ = fault_next_ = nullptr;
  small_pages_ = false;
  settled_ = false;
}

}  // namespace qvd
