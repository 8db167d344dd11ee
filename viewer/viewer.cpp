// The README viewer: paging through the line list.
#include "viewer/viewer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "screen/screen.h"
#include "viewer/line_list.h"

namespace qvd {

namespace {

constexpr char StatusLine[] =
    "Viewing Options : Page Up   Page Down   "
    "Up/Down Arrow   Home   End   ESC to Exit";

void Beep(Display& p) { ConsoleWrite(p, "\x07"); }

// Moves TopLine back up to `steps` lines, never before the first.
void StepBack(ViewerState& v, int steps) {
  for (int i = 0; i < steps && v.TopLine != v.FirstLine; ++i) v.TopLine = v.TopLine->Prev;
}

void StepForward(ViewerState& v, int64_t steps) {
  for (int64_t i = 0; i < steps; ++i) v.TopLine = v.TopLine->Next;
}

// Up: scrolls back one line once the invisible cursor is at the top.
void KeyUp(Display& p, ViewerState& v) {
  if (v.CursorRow == 1 && v.TopLine != v.FirstLine) {
    MoveCursor(p, 1, 1);
    InsertLine(p);
    v.TopLine = v.TopLine->Prev;
    WriteCharsAt(p, v.TopLine->Text(), 2, 2);
  } else if (v.CursorRow > 1) {
    --v.CursorRow;
  }
}

// Down: the rows move up in place and only the new last page row is
// painted. That row held whatever the window row below the page held, which
// may be an older line, so it is cleared before the new line is written.
void ScrollForward(Display& p, ViewerState& v) {
  v.TopLine = v.TopLine->Next;
  MoveCursor(p, 1, 1);
  DeleteLine(p);
  const LineNode* last_row = v.TopLine;
  for (int i = 1; i < PageLines; ++i) last_row = last_row->Next;
  MoveCursor(p, 1, PageLines);
  ClearToEol(p);
  WriteCharsAt(p, last_row->Text(), PageLines + 1, 2);
}

void ActOnKey(Display& p, ViewerState& v) {
  const int64_t top = v.TopLine->LineNo;
  const int64_t total = v.TotalLines;
  switch (v.ViewKey) {
    case ScanUp: KeyUp(p, v); break;
    case ScanPgUp:
      if (top != 0) {
        v.Redraw = true;
        StepBack(v, PageLines);
      }
      break;
    case ScanHome:
      if (top > 0) {
        v.Redraw = true;
        v.TopLine = v.FirstLine;
        v.CursorRow = 1;
      } else {
        Beep(p);
      }
      break;
    case ScanEnd:
      if (top + PageLines != total) {
        v.Redraw = true;
        v.TopLine = v.LastLine;
        StepBack(v, PageLines - 1);
        v.CursorRow = PageLines;
      } else {
        Beep(p);
      }
      break;
    case ScanPgDn:
      if (total - PageLines > top) {
        v.Redraw = true;
        StepForward(v, std::min<int64_t>(total - PageLines - top, PageLines));
      }
      break;
    case ScanDown:
      if (total - PageLines > top) ScrollForward(p, v);
      break;
    default: ++v.CursorRow; break;
  }
}

// How far a long load has come, in place of the status line while it loads.
std::string LoadingLine(int64_t lines, uint64_t bytes_read) {
  const std::string text = "Loading: " + std::to_string(bytes_read >> 20) + " MB read, " +
                           std::to_string(lines) + " lines   ESC to stop";
  return text +
         std::string(text.size() < sizeof StatusLine - 1 ? sizeof StatusLine - 1 - text.size() : 0,
                     ' ');
}

}  // namespace

void ViewFile(Display& p, ViewerState& v, int fore, int back, std::string_view name) {
  v.CursorRow = 1;
  v.ViewKey = 0;
  const Attr status = MakeAttr(back, fore);
  WriteAt(p, StatusLine, 25, 1, status);
  bool progress_shown = false;
  LoadLines(p, v, name, [&](int64_t lines, uint64_t bytes_read) {
    WriteAt(p, LoadingLine(lines, bytes_read), 25, 1, status);
    progress_shown = true;
  });
  if (progress_shown) WriteAt(p, StatusLine, 25, 1, status);
  if (v.LoadStopped) {
    v.ViewKey = KeyEsc;  // as after ESC in the viewer
  } else {
    ViewLoop(p, v);
  }
  ReleaseLines(v);
}

void ViewLoop(Display& p, ViewerState& v) {
  do {
    if (v.Redraw) DrawPage(p, v);
    MoveCursor(p, 1, 1);
    HandleViewKey(p, v);
  } while (v.ViewKey != KeyEsc);
}

void DrawPage(Display& p, ViewerState& v) {
  MoveCursor(p, 1, 1);
  const LineNode* line = v.TopLine;
  for (int row = 1; row <= PageLines && line; ++row, line = line->Next) {
    MoveCursor(p, 1, row);
    ClearToEol(p);
    WriteCharsAt(p, line->Text(), row + 1, 2);
  }
  v.Redraw = false;
}

void HandleViewKey(Display& p, ViewerState& v) {
  v.Redraw = false;
  MoveCursor(p, 1, v.CursorRow);
  v.ViewKey = GetKey(p);
  if (v.ViewKey == 0) v.ViewKey = GetKey(p);
  // With no lines loaded there is nothing to page: only ESC does anything.
  if (v.ViewKey == KeyEsc || !v.TopLine) return;
  ActOnKey(p, v);
}

}  // namespace qvd
