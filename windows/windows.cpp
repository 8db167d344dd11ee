// The window stack: framed windows that save and restore the whole page.
#include "windows/windows.h"

#include <string>

#include "console/console.h"
#include "pc/frame_glyphs.h"
#include "screen/screen.h"

namespace qvd {

namespace {
// The window stack works by whole-page snapshots: opening pushes the page, window and console
// cursor, then draws a frame over the page, and closing copies the top record back before popping
// it. WindowDepth indexes that top record, so windows close in the reverse order of opening.
// Drawing a frame also moves the console into its interior, with the cursor at the top left.
std::string Glyph(uint8_t code) { return std::string(1, static_cast<char>(code)); }
const std::string TopLeft = Glyph(FrameTopLeft);
const std::string TopRight = Glyph(FrameTopRight);
const std::string BottomLeft = Glyph(FrameBottomLeft);
const std::string BottomRight = Glyph(FrameBottomRight);
const std::string Horizontal = Glyph(FrameHorizontal);
constexpr char Vertical = static_cast<char>(FrameVertical);
const std::string TitleOpen = Glyph(FrameTitleOpen);
constexpr char TitleClose = static_cast<char>(FrameTitleClose);
const std::string Blanks(83, ' ');
}  // namespace

void InitWindowStack(Display& p, WindowState& w) {
  w.CurrentWindow = WindowRect{1, 1, static_cast<int16_t>(ScreenColumns(p)), 25};
  w.WindowDepth = 0;
}

void InitPage(Display& p, WindowState& w) {
  InitConsole(p);
  InitScreen(p);
  HideCursor(p);
  ClearWindow(p);
  InitWindowStack(p, w);
}

void OpenWindow(Display& p, WindowState& w, int x1, int y1, int x2, int y2, int fore, int back,
                Attr frame_attr, std::string_view title) {
  SetForeground(p, fore);
  SetBackground(p, back);
  ++w.WindowDepth;
  // Records start at 1, so the depth is raised first. A sixth open makes it 6, one past the last
  // record, and Exit has to leave before the indexing below.
  if (w.WindowDepth > MaxWindowDepth) {
    ConsoleWrite(p, "\x07");
    ConsoleWriteLn(p, " Critical Error - Program Aborted ");
    p.machine.Exit(0);
  }
  SavedWindowRecord& saved = w.SavedWindow[w.WindowDepth];
  SaveScreenPage(p, saved.Screen.data());
  saved.Outer = w.CurrentWindow;
  // Read before DrawFrame, which moves the cursor to the new interior.
  saved.CursorX = static_cast<int16_t>(CursorX(p));
  saved.CursorY = static_cast<int16_t>(CursorY(p));
  DrawFrame(p, x1, y1, x2, y2, frame_attr, title);
  w.CurrentWindow = WindowRect{static_cast<int16_t>(x1 + 1), static_cast<int16_t>(y1 + 1),
                               static_cast<int16_t>(x2 - 1), static_cast<int16_t>(y2 - 1)};
}

void CloseWindow(Display& p, WindowState& w, int fore, int back) {
  if (w.WindowDepth < 1) return;
  const SavedWindowRecord& saved = w.SavedWindow[w.WindowDepth];
  RestoreScreenPage(p, saved.Screen.data());
  w.CurrentWindow = saved.Outer;
  SetForeground(p, fore);
  SetBackground(p, back);
  p.console.ConsoleAttr = MakeAttr(fore, back);
  const WindowRect& r = w.CurrentWindow;
  // The window goes first because cursor coordinates count from its corner.
  SetWindow(p, r.X1, r.Y1, r.X2, r.Y2);
  MoveCursor(p, saved.CursorX, saved.CursorY);
  --w.WindowDepth;
}

void DrawFrame(Display& p, int x1, int y1, int x2, int y2, Attr attr, std::string_view title) {
  WriteAt(p, TopLeft, y1, x1, attr);
  WriteAt(p, Horizontal + TitleOpen, y1, x1 + 1, attr);
  WriteAt(p, " " + std::string(title) + " " + TitleClose, y1, x1 + 3, attr);
  // Corner, line, two brackets and two spaces take six cells. With x1 25, x2 55 and a 20-character
  // title, t is 26 and four fills land in columns 51 to 54.
  const int t = static_cast<int>(title.size()) + 6;
  for (int i = 1; i <= x2 - x1 - t; ++i) WriteAt(p, Horizontal, y1, x1 + t + i - 1, attr);
  WriteAt(p, TopRight, y1, x2, attr);
  // Without the floor of zero, a negative width would convert to a huge count and yield all the
  // blanks.
  const std::string side = Vertical + Blanks.substr(0, std::max(0, x2 - x1 - 1)) + Vertical;
  for (int row = y1 + 1; row <= y2 - 1; ++row) WriteAt(p, side, row, x1, attr);
  WriteAt(p, BottomLeft, y2, x1, attr);
  for (int col = x1 + 1; col <= x2 - 1; ++col) WriteAt(p, Horizontal, y2, col, attr);
  WriteAt(p, BottomRight, y2, x2, attr);
  SetWindow(p, x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  MoveCursor(p, 1, 1);
}

}  // namespace qvd
