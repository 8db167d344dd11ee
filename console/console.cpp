// The console services: window-relative output, clears, line insert and delete, keys, pauses.
#include "console/console.h"

#include <algorithm>
#include <string>

namespace qvd {

namespace {

// Writes characters straight into the video memory of the current mode and keeps the window,
// cursor, attribute and owed scan code in the display's console state. Output passes through
// PutChar one byte at a time, and NextLine scrolls the window when the cursor is on its last row.
// Operations that move the cursor end in SyncCursor, so the BIOS position agrees once they return.
// InitConsole has to run first, since the window's width comes from the BIOS column count.
uint8_t* Page(Display& p) {
  const uint8_t mode = p.machine.BiosData(BiosVideoMode);
  return p.machine.Video(SegmentForMode(mode));
}

// Takes absolute 1-based positions and checks no bounds, so callers must stay on the page. A cell
// is a character byte followed by its attribute byte: row 2, column 3 lies at RowBytes + 4.
uint8_t* Cell(Display& p, int abs_row, int abs_col) {
  return Page(p) + (abs_row - 1) * RowBytes + (abs_col - 1) * 2;
}

int Width(const ConsoleState& c) { return c.X2 - c.X1 + 1; }
int Height(const ConsoleState& c) { return c.Y2 - c.Y1 + 1; }

// The BIOS keeps the hardware cursor where the console cursor is.
void SyncCursor(Display& p) {
  const ConsoleState& c = p.console;
  // Both terms are 1-based and the BIOS counts from 0, hence the 2: a window starting at column 11
  // with X at 5 gives 14.
  p.machine.BiosData(BiosCursorCol) = static_cast<uint8_t>(c.X1 + c.X - 2);
  p.machine.BiosData(BiosCursorRow) = static_cast<uint8_t>(c.Y1 + c.Y - 2);
}

void BlankRow(Display& p, int abs_row, int from_col, int to_col) {
  for (int col = from_col; col <= to_col; ++col) {
    uint8_t* cell = Cell(p, abs_row, col);
    cell[0] = ' ';
    cell[1] = p.console.ConsoleAttr;
  }
}

void CopyRow(Display& p, int to_row, int from_row) {
  const ConsoleState& c = p.console;
  std::copy_n(Cell(p, from_row, c.X1), Width(c) * 2, Cell(p, to_row, c.X1));
}

// Removes window row `y` (relative); rows below move up, a blank fills the bottom.
void RemoveRow(Display& p, int y) {
  const ConsoleState& c = p.console;
  // Goes from the top down, so each row is copied before it is overwritten.
  for (int row = c.Y1 + y - 1; row < c.Y2; ++row) CopyRow(p, row, row + 1);
  BlankRow(p, c.Y2, c.X1, c.X2);
}

// X is left alone: a line feed without a carriage return goes on in the same column.
void NextLine(Display& p) {
  ConsoleState& c = p.console;
  if (c.Y < Height(c)) {
    ++c.Y;
  } else {
    RemoveRow(p, 1);
  }
}

void PutChar(Display& p, uint8_t ch) {
  ConsoleState& c = p.console;
  switch (ch) {
    case Bel: p.machine.Beep(); return;
    case '\r': c.X = 1; return;
    case '\n': NextLine(p); return;
    case '\b':
      if (c.X > 1) --c.X;
      return;
    default: break;
  }
  uint8_t* cell = Cell(p, c.Y1 + c.Y - 1, c.X1 + c.X - 1);
  cell[0] = ch;
  cell[1] = c.ConsoleAttr;
  // The wrap happens as soon as the last column is filled, not at the next character. Writing the
  // window's bottom right cell therefore scrolls it at once.
  if (++c.X > Width(c)) {
    c.X = 1;
    NextLine(p);
  }
}

}  // namespace

void InitConsole(Display& p) {
  p.console = ConsoleState{};
  p.console.X2 = p.machine.BiosData(BiosColumns);
  SyncCursor(p);
}

void SetWindow(Display& p, int x1, int y1, int x2, int y2) {
  const int columns = p.machine.BiosData(BiosColumns);
  // A window that is not wholly on the screen is refused, and the old window and cursor stay in
  // force.
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > columns || y2 > PageRows) return;
  ConsoleState& c = p.console;
  c.X1 = x1;
  c.Y1 = y1;
  c.X2 = x2;
  c.Y2 = y2;
  c.X = c.Y = 1;
  SyncCursor(p);
}

void ClearWindow(Display& p) {
  ConsoleState& c = p.console;
  for (int row = c.Y1; row <= c.Y2; ++row) BlankRow(p, row, c.X1, c.X2);
  c.X = c.Y = 1;
  SyncCursor(p);
}

void ClearToEol(Display& p) {
  const ConsoleState& c = p.console;
  BlankRow(p, c.Y1 + c.Y - 1, c.X1 + c.X - 1, c.X2);
}

void InsertLine(Display& p) {
  const ConsoleState& c = p.console;
  const int at = c.Y1 + c.Y - 1;
  // Works from the bottom up, the reverse of RemoveRow, or the cursor's row would be copied over
  // all those below. The window's last row is lost.
  for (int row = c.Y2; row > at; --row) CopyRow(p, row, row - 1);
  BlankRow(p, at, c.X1, c.X2);
}

void DeleteLine(Display& p) { RemoveRow(p, p.console.Y); }

void MoveCursor(Display& p, int x, int y) {
  ConsoleState& c = p.console;
  if (x < 1 || y < 1 || x > Width(c) || y > Height(c)) return;
  c.X = x;
  c.Y = y;
  SyncCursor(p);
}

int CursorX(Display& p) { return p.console.X; }
int CursorY(Display& p) { return p.console.Y; }

void SetForeground(Display& p, int colour) {
  Attr& a = p.console.ConsoleAttr;
  // Bit 7 of the colour is the blink bit, so a colour below 80h also turns blinking off. The
  // background bits stay: 15 on 07h gives 0Fh.
  a = static_cast<Attr>((a & 0x70) | (colour & 0x8F));
}

void SetBackground(Display& p, int colour) {
  Attr& a = p.console.ConsoleAttr;
  // Blink and foreground stay, and only three bits of the colour count: 1 on 0Fh gives 1Fh, while
  // 8 gives background 0.
  a = static_cast<Attr>((a & 0x8F) | ((colour & 7) << 4));
}

void ConsoleWrite(Display& p, std::string_view text) {
  for (char ch : text) PutChar(p, static_cast<uint8_t>(ch));
  SyncCursor(p);
}

void ConsoleWriteInt(Display& p, long value) { ConsoleWrite(p, std::to_string(value)); }

void ConsoleWriteLn(Display& p, std::string_view text) {
  ConsoleWrite(p, text);
  ConsoleWrite(p, "\r\n");
}

void Pause(Display& p, int delay_ms) { p.machine.Pause(delay_ms); }

uint8_t GetKey(Display& p) {
  ConsoleState& c = p.console;
  if (c.PendingScan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(c.PendingScan);
    // -1 means that no scan code is owed. It is reset before returning, so the next call reads a
    // new key.
    c.PendingScan = -1;
    return scan;
  }
  const PcKey key = p.machine.ReadKey();
  if (key.ch == 0) c.PendingScan = key.scan;
  return key.ch;
}

// An owed scan code counts as a waiting key, though the machine may have none left.
bool KeyWaiting(Display& p) { return p.console.PendingScan >= 0 || p.machine.KeyWaiting(); }

uint8_t ReadPlainKey(Display& p) {
  const uint8_t key = GetKey(p);
  if (key == 0) GetKey(p);
  return key;
}

void WaitForEsc(Display& p) {
  while (ReadPlainKey(p) != KeyEsc) {
  }
}

}  // namespace qvd
