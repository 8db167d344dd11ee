// The memory of the README viewer's line list, as a machine gives it: one
// range of address space reserved at once, made usable from its start in
// steps, and given back in one step.
#pragma once

#include <cstddef>

namespace qvd {

class LineMemory {
 public:
  LineMemory() = default;
  virtual ~LineMemory() = default;
  LineMemory(const LineMemory&) = delete;
  LineMemory& operator=(const LineMemory&) = delete;

  // Reserves room for at most `limit` bytes, none of it usable yet: its
  // start, or nullptr when the system refuses. Holds one range at a time.
  virtual std::byte* Reserve(std::size_t limit) = 0;
  // Makes at least the first `needed` bytes of the range usable (maybe more,
  // never beyond the limit), `used` of them already handed out. Answers how
  // many are usable now: fewer than `needed` when the system refuses.
  virtual std::size_t Grow(std::size_t used, std::size_t needed) = 0;
  // No more room will be asked for until the next Reserve.
  virtual void Settle() = 0;
  // Gives the whole range back.
  virtual void Release() = 0;
};

// The range from the C++ heap in one allocation of the whole limit, whose
// pages the system gives as they are first written: for the machines that
// have no memory of their own (the tests', the fuzz targets').
class HeapLineMemory final : public LineMemory {
 public:
  ~HeapLineMemory() override { Release(); }
  std::byte* Reserve(std::size_t limit) override;
  std::size_t Grow(std::size_t used, std::size_t needed) override;
  void Settle() override {}
  void Release() override;

 private:
  std::byte* range_ = nullptr;
  std::size_t limit_ = 0;
};

}  // namespace qvd
