// The viewer's arena: line nodes taken from one range and released in one step.
#include "viewer/line_arena.h"

#include <utility>

namespace qvd {

void LineArena::Begin(std::unique_ptr<LineMemory> memory, std::size_t limit_bytes) {
  Release();
  memory_ = std::move(memory);
  limit_ = limit_bytes;
}

// Makes room for `bytes` more within the limit; the range is reserved at the
// first.
bool LineArena::Grow(std::size_t bytes) {
  if (bytes > Room() || !memory_) return false;
  if (!base_) {
    base_ = memory_->Reserve(limit_);
    if (!base_) return false;
    usable_end_ = next_ = base_;
  }
  const std::size_t used = static_cast<std::size_t>(next_ - base_);
  const std::size_t usable = memory_->Grow(used, used + bytes);
  if (usable > BytesHeld()) usable_end_ = base_ + usable;
  return usable >= used + bytes;
}

void LineArena::Settle() {
  if (base_) memory_->Settle();
}

void LineArena::Release() {
  if (base_) memory_->Release();
  base_ = usable_end_ = next_ = nullptr;
}

}  // namespace qvd
