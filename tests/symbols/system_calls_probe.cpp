// A library that does what a program layer must not: maps memory, reads a
// file, reads the clock and starts a thread. The symbol check must refuse it.
#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <thread>

namespace probe {

void* MapMemory(std::size_t bytes);
bool ReadFile();
long ReadClock();
void StartThread();

void* MapMemory(std::size_t bytes) {
  return ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
bool ReadFile() { return std::ifstream("/proc/meminfo").good(); }
long ReadClock() {
  return static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count());
}
void StartThread() {
  std::thread([] {}).join();
}

}  // namespace probe
