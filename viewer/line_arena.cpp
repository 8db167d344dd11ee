// The viewer's arena: line nodes taken from one reserved range and released in one step.
#include "viewer/line_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace qvd {

namespace {
std::size_t RoundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }
}  // namespace

void LineArena::Begin(std::size_t limit_bytes) {
  Release();
  limit_ = limit_bytes;
}

// Reserves address space for the whole limit without making it usable: no
// memory is committed until Grow opens it, so a large limit costs nothing.
// The range starts on a large-page boundary so that all of it can be backed
// by large pages.
bool LineArena::Reserve() {
  const std::size_t want = RoundUp(limit_, HugePageBytes) + HugePageBytes;
  void* memory = ::mmap(nullptr, want, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  mapping_ = static_cast<std::byte*>(memory);
  mapped_ = want;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  base_ = mapping_ + (RoundUp(start, HugePageBytes) - start);
  usable_end_ = next_ = base_;
#ifdef MADV_HUGEPAGE
  // Large pages: a big file loads with far fewer page faults.
  ::madvise(base_, mapped_ - static_cast<std::size_t>(base_ - mapping_), MADV_HUGEPAGE);
#endif
  return true;
}

// Makes room for `bytes` more, and a little beyond, within the limit.
bool LineArena::Grow(std::size_t bytes) {
  if (bytes > Room()) return false;
  if (!mapping_ && !Reserve()) return false;
  const std::size_t used = static_cast<std::size_t>(next_ - base_);
  const std::size_t held = BytesHeld();
  const std::size_t want = std::min(RoundUp(used + bytes, HugePageBytes) + AheadBytes, limit_);
  if (::mprotect(usable_end_, want - held, PROT_READ | PROT_WRITE) != 0) return false;
  usable_end_ = base_ + want;
#ifdef MADV_POPULATE_WRITE
  std::lock_guard lock(mutex_);
  fault_end_ = usable_end_;
  if (!helper_.joinable() && !settled_ && used >= HelperFromBytes) helper_ = std::thread([this] { FaultIn(); });
  changed_.notify_one();
#endif
  return true;
}

// Faults in the usable range as it grows: the pages are cleared here, and
// the owner's first writes find them ready. Only page tables change, never
// a byte of what the owner wrote, so the two threads need no other order.
// Should the system refuse, the owner's writes fault the pages in as usual.
void LineArena::FaultIn() {
#ifdef MADV_POPULATE_WRITE
  std::byte* done = base_;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return settled_ || fault_end_ > done; });
    if (settled_) return;
    std::byte* const end = fault_end_;
    lock.unlock();
    const bool faulted = ::madvise(done, static_cast<std::size_t>(end - done), MADV_POPULATE_WRITE) == 0;
    lock.lock();
    if (!faulted) return;
    done = end;
  }
#endif
}

void LineArena::Settle() {
  {
    std::lock_guard lock(mutex_);
    settled_ = true;
    changed_.notify_one();
  }
  if (helper_.joinable()) helper_.join();
}

void LineArena::Release() {
  Settle();
  if (mapping_) ::munmap(mapping_, mapped_);
  mapping_ = base_ = usable_end_ = next_ = nullptr;
  mapped_ = 0;
  fault_end_ = nullptr;
  settled_ = false;
}

}  // namespace qvd
