// The README line list: the file loaded into line nodes.
#include "viewer/line_list.h"

#include <cstring>
#include <new>
#include <string>

#include "common/dos_text.h"
#include "common/fatal.h"
#include "common/io_errors.h"
#include "console/console.h"

namespace qvd {

namespace {

constexpr std::size_t LowMemoryBytes = 10;

static_assert(sizeof(LineNode) == 24);
static_assert(alignof(LineNode) <= LineArena::Alignment);

// A node keeping the first 78 characters of `line`, or nullptr when the
// arena has no room for it.
LineNode* NewNode(LineArena& arena, std::string_view line, int64_t line_no) {
  const std::string_view kept = line.substr(0, LineNodeText);
  void* room = arena.Allocate(sizeof(LineNode) + kept.size());
  if (!room) return nullptr;
  auto* node = new (room) LineNode;
  node->LineNo = line_no;
  node->Length = static_cast<uint8_t>(kept.size());
  std::memcpy(node + 1, kept.data(), kept.size());
  return node;
}

}  // namespace

void LoadLines(Display& p, ViewerState& v, std::string_view name) {
  v.Redraw = false;
  int64_t count = 0;
  v.FirstLine = v.LastLine = v.TopLine = nullptr;
  LineNode* last = nullptr;

  DosTextFile file;
  if (int code = file.Open(p.machine, name); code != IoOk) {
    ConsoleWrite(p, "IoError = ");
    ConsoleWriteInt(p, code);
    return;
  }
  v.Lines.Begin(p.machine.HeapLimit());
  v.LowMemory = false;
  bool more = true;  // false once the heap is low or full
  const auto add = [&](std::string_view line) {
    v.LowMemory = FreeHeap(v) < LowMemoryBytes;
    LineNode* node = NewNode(v.Lines, line, count);
    if (!node) return more = false;  // out of room: keep the lines read so far
    if (!v.FirstLine) v.FirstLine = node;
    node->Prev = last;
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
  v.TotalLines = count;
  if (last) last->Next = nullptr;
  v.LastLine = last;
  v.TopLine = v.FirstLine;
  v.Redraw = true;
  if (int code = file.Close(); code != IoOk) FatalIoStop(p.machine, code, IoSite::ReadmeClose);
}

void ReleaseLines(ViewerState& v) {
  v.Lines.Release();
  v.FirstLine = v.LastLine = v.TopLine = nullptr;
  v.TotalLines = 0;
}

std::size_t FreeHeap(const ViewerState& v) { return v.Lines.Room(); }

}  // namespace qvd
