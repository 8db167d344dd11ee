// The console and keyboard services: output relative to the active window at
// a cursor in ConsoleAttr, clears, line insert and delete, keys and pauses.
// Positions are 1-based; SetWindow takes absolute corners, all else is
// relative to the window. Everything lands on the same screen page as the
// screen layer's direct writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/display.h"

namespace qvd {

// Whole screen as the window, cursor at its top left, attribute 07h.
void InitConsole(Display& p);

void SetWindow(Display& p, int x1, int y1, int x2, int y2);
void ClearWindow(Display& p);
void ClearToEol(Display& p);
void InsertLine(Display& p);
void DeleteLine(Display& p);
void MoveCursor(Display& p, int x, int y);
int CursorX(Display& p);
int CursorY(Display& p);
void SetForeground(Display& p, int colour);
void SetBackground(Display& p, int colour);

// ConsoleOut: text at the cursor, wrapping at the window's right edge. CR
// goes to column 1, LF to the next row (scrolling the window at its bottom),
// BEL sounds the speaker and shows nothing.
void ConsoleWrite(Display& p, std::string_view text);
void ConsoleWriteInt(Display& p, long value);
void ConsoleWriteLn(Display& p, std::string_view text = {});

void Pause(Display& p, int delay_ms);
// A key's character, or 0 and then its scan code on the next call.
uint8_t GetKey(Display& p);
bool KeyWaiting(Display& p);
// Reads one key, taking both codes of an extended key, which then never
// counts as Enter or ESC (the scan code 27 of Alt+] is no ESC).
uint8_t ReadPlainKey(Display& p);
// Reads keys until ESC.
void WaitForEsc(Display& p);

}  // namespace qvd
