// qvdbench-floor: the floor of loading a README, what any viewer must do
// before it can show the last page: it reads the file into one region of
// large pages and indexes its lines (where each starts) in a plain loop.
// Prints the number of lines.
//
//   qvdbench-floor FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t LargePage = std::size_t{2} << 20;
// A region of large pages of at least `bytes`, or nullptr.
char* LargePages(std::size_t bytes) {
  const std::size_t size = (bytes + LargePage - 1) / LargePage * LargePage + LargePage;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  char* aligned =
      static_cast<char*>(memory) + ((start + LargePage - 1) / LargePage * LargePage - start);
  madvise(aligned, size - static_cast<std::size_t>(aligned - static_cast<char*>(memory)),
          MADV_HUGEPAGE);
  return aligned;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qvdbench-floor FILE\n", stderr);
    return 64;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 66;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  char* text = LargePages(size);
  // The index: where each line starts (a line is a byte at least).
  auto* starts = reinterpret_cast<uint32_t*>(LargePages((size + 1) * sizeof(uint32_t)));
  if (text == nullptr || starts == nullptr) return 70;
  std::size_t have = 0;
  while (have < size) {
    const ssize_t got = read(fd, text + have, size - have);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  close(fd);
  uint64_t count = 0;
  const char* at = text;
  const char* const end = text + have;
  while (at < end) {
    starts[count++] = static_cast<uint32_t>(at - text);
    const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
    at = line_end == nullptr ? end : line_end + 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(count));
  return 0;
}
