// The line list's memory from the C++ heap.
#include "pc/line_memory.h"

#include <new>

namespace qvd {

std::byte* HeapLineMemory::Reserve(std::size_t limit) {
  Release();
  // One byte at least: a limit of 0 still has a start.
  range_ = static_cast<std::byte*>(::operator new(limit == 0 ? 1 : limit, std::nothrow));
  limit_ = range_ ? limit : 0;
  return range_;
}

std::size_t HeapLineMemory::Grow(std::size_t, std::size_t) { return limit_; }

void HeapLineMemory::Release() {
  ::operator delete(range_);
  range_ = nullptr;
  limit_ = 0;
}

}  // namespace qvd
