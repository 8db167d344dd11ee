// The README line list: the file loaded into line nodes.
#include "viewer/line_list.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/dos_text.h"
#include "common/fatal.h"
#include "common/io_errors.h"
#include "console/console.h"

namespace qvd {

namespace {

constexpr std::size_t LowMemoryBytes = 10;

// LineNode's fields, laid out alike but aligned.
struct NodeHeader {
  LineNode* Next;
  LineNode* Prev;
  int64_t LineNo : 56;
  uint64_t Length : 8;
};

static_assert(sizeof(LineNode) == 24 && sizeof(NodeHeader) == sizeof(LineNode));
static_assert(std::is_trivially_copyable_v<LineNode>);
static_assert(alignof(LineNode) <= LineArena::Alignment);

// Copies the kept characters of a line (at most 78): in 16-byte steps, the
// last one overlapping, rather than a general copy call for each line.
void CopyKept(char* to, const char* from, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    return;
  }
#endif
  std::memcpy(to, from, n);
}

// A node behind `prev` keeping the first 78 characters of `line`, or
// nullptr when the arena has no room for it.
[[gnu::always_inline]] inline LineNode* NewNode(LineArena& arena, std::string_view line,
                                                LineNode* prev, int64_t line_no) {
  const std::string_view kept = line.substr(0, LineNodeText);
  void* room = arena.Allocate(sizeof(LineNode) + kept.size());
  if (!room) return nullptr;
  // The header is made in an aligned twin and copied in as three words: the
  // fields of a packed node would be stored a byte at a time.
  const NodeHeader header{nullptr, prev, line_no, static_cast<uint8_t>(kept.size())};
  std::memcpy(room, &header, sizeof header);
  auto* node = std::launder(static_cast<LineNode*>(room));
  CopyKept(reinterpret_cast<char*>(node + 1), kept.data(), kept.size());
  return node;
}

}  // namespace

void LoadLines(Display& p, ViewerState& v, std::string_view name, const LoadProgress& progress) {
  v.Redraw = false;
  v.LoadStopped = false;
  int64_t count = 0;
  v.FirstLine = v.LastLine = v.TopLine = nullptr;
  LineNode* last = nullptr;

  DosTextFile file;
  if (int code = file.Open(p.machine, name); code != IoOk) {
    ConsoleWrite(p, "IoError = ");
    ConsoleWriteInt(p, code);
    return;
  }
  const long began_ms = p.machine.ClockMs();
  file.SetWatch([&](uint64_t bytes_read) {
    if (p.machine.EscapePressed()) return false;
    if (progress && p.machine.ClockMs() - began_ms >= ProgressAfterMs) progress(count, bytes_read);
    return true;
  });
  v.Lines.Begin(p.machine.NewReadmeMemory(), p.machine.HeapLimit());
  v.LowMemory = false;
  bool more = true;  // false once the heap is low or full
  const auto add = [&](std::string_view line) __attribute__((always_inline)) {
    v.LowMemory = FreeHeap(v) < LowMemoryBytes;
    LineNode* node = NewNode(v.Lines, line, last, count);
    if (!node) return more = false;  // out of room: keep the lines read so far
    if (!v.FirstLine) v.FirstLine = node;
    if (last) last->Next = node;
    last = node;
    ++count;
    return more = !v.LowMemory;
  };
  std::string spill;  // holds a line that crosses the reader's blocks
  spill.reserve(MaxText);
  std::string_view line;
  while (!file.AtEnd() && more) {
    // The lines that lie whole in the block read, in one go; then the one
    // that crosses into the next block, if any.
    if (file.TakeWholeLines(MaxText, add) > 0) continue;
    if (int code = file.ReadLineView(MaxText, line, spill); code != IoOk) {
      FatalIoStop(p.machine, code, IoSite::ReadmeRead);
    }
    add(line);
  }
  if (int code = file.ReadError(); code != IoOk) FatalIoStop(p.machine, code, IoSite::ReadmeRead);
  v.Lines.Settle();
  v.TotalLines = count;
  if (last) last->Next = nullptr;
  v.LastLine = last;
  v.TopLine = v.FirstLine;
  v.Redraw = true;
  v.LoadStopped = file.Stopped();
  if (int code = file.Close(); code != IoOk) FatalIoStop(p.machine, code, IoSite::ReadmeClose);
}

void ReleaseLines(ViewerState& v) {
  v.Lines.Release();
  v.FirstLine = v.LastLine = v.TopLine = nullptr;
  v.TotalLines = 0;
}

}  // namespace qvd
