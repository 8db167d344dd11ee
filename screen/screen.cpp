// The screen layer: direct cell writes into video memory, adapter detection, cursor, page copies.
#include "screen/screen.h"

#include <cstring>

namespace qvd {

namespace {

// Waits for a moment when a store into CGA memory cannot cause snow: a
// vertical retrace, or the start of a horizontal one.
void WaitForRetrace(Machine& m) {
  uint8_t status = m.ReadPort(DisplayStatusPort);
  if (status & 0x08) return;
  while (status & 0x01) {
    status = m.ReadPort(DisplayStatusPort);
    if (status & 0x08) return;
  }
  while (!(m.ReadPort(DisplayStatusPort) & 0x01)) {
  }
}

long CellOffset(int row, int col) { return (row - 1L) * RowBytes + (col - 1L) * 2; }

// Stores `count` cells from `offset` on: the characters of `chars` when it
// is given, and `attr` when `set_attr` is true. Cells outside the page are
// skipped; one retrace wait guards each cell when SnowCheck is set.
void StoreCells(Display& p, long offset, std::size_t count, const char* chars, bool set_attr,
                Attr attr) {
  uint8_t* page = p.machine.Video(p.screen.VideoSegment);
  for (std::size_t i = 0; i < count; ++i, offset += 2) {
    if (offset < 0) continue;
    if (offset + 1 >= static_cast<long>(PageBytes)) return;
    if (p.screen.SnowCheck) WaitForRetrace(p.machine);
    if (chars) page[offset] = static_cast<uint8_t>(chars[i]);
    if (set_attr) page[offset + 1] = attr;
  }
}

}  // namespace

void InitScreen(Display& p) {
  Regs r;
  r.ax = 0x0F00;
  p.machine.VideoBios(r);
  p.screen.VideoMode = r.al();
  p.screen.VideoSegment = SegmentForMode(p.screen.VideoMode);
  p.screen.AdapterType = DetectAdapter(p);
  p.screen.SnowCheck = p.screen.AdapterType == AdapterCga;
}

uint8_t DetectAdapter(Display& p) {
  Regs r;
  r.ax = 0x0F00;
  p.machine.VideoBios(r);
  const uint8_t mode = r.al();

  r = Regs{};
  r.ax = 0x1C00;
  r.cx = 0xFFFF;
  p.machine.VideoBios(r);
  if (r.al() == 0x1C) return AdapterVga;

  r = Regs{};
  r.ax = 0x1200;
  r.bx = 0x0032;
  p.machine.VideoBios(r);
  if (r.al() == 0x12) return AdapterMcga;

  r = Regs{};
  r.ax = 0x1200;
  r.bx = 0xFF10;
  r.cx = 0xFFFF;
  p.machine.VideoBios(r);
  const uint8_t bh = r.bh();
  if (r.cx != 0xFFFF && bh <= 1 && (bh == 1) == (mode == 7)) return AdapterEga;

  return mode == 7 ? AdapterMono : AdapterCga;
}

void WriteAt(Display& p, std::string_view text, int row, int col, Attr attr) {
  StoreCells(p, CellOffset(row, col), text.size(), text.data(), true, attr);
}

void WriteCharsAt(Display& p, std::string_view text, int row, int col) {
  StoreCells(p, CellOffset(row, col), text.size(), text.data(), false, 0);
}

void PaintAttr(Display& p, int count, int row, int col, Attr attr) {
  if (count <= 0) return;
  StoreCells(p, CellOffset(row, col), static_cast<std::size_t>(count), nullptr, true, attr);
}

void HideCursor(Display& p) {
  Regs r;
  r.ax = 0x0100;
  r.cx = 0x2000;
  p.machine.VideoBios(r);
}

void ShowCursor(Display& p) {
  Regs r;
  r.ax = 0x0F00;
  p.machine.VideoBios(r);
  const uint8_t mode = r.al();
  r = Regs{};
  r.ax = 0x0100;
  r.cx = (mode & 7) == 7 ? 0x0C0D : 0x0607;
  p.machine.VideoBios(r);
}

int ScreenColumns(Display& p) { return p.machine.BiosData(BiosColumns); }

namespace {
uint8_t* PageForCurrentMode(Display& p) {
  const uint8_t mode = p.machine.BiosData(BiosVideoMode);
  return p.machine.Video(SegmentForMode(mode));
}
}  // namespace

void SaveScreenPage(Display& p, uint8_t* buffer) {
  std::memcpy(buffer, PageForCurrentMode(p), PageBytes);
}

void RestoreScreenPage(Display& p, const uint8_t* buffer) {
  std::memcpy(PageForCurrentMode(p), buffer, PageBytes);
}

}  // namespace qvd
