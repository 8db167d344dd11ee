// The console and keyboard services: output relative to the active window at
// a cursor in ConsoleAttr, clears, line insert and delete, keys and pauses.
// Positions are 1-based; SetWindow takes absolute corners, all else is
// relative to the window. Everything lands on the same screen page as the
// screen layer's direct writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/program.h"

namespace qvd {

// Whole screen as the window, cursor at its top left, attribute 07h.
void InitConsole(Program& p);

void SetWindow(Program& p, int x1, int y1, int x2, int y2);
void ClearWindow(Program& p);
void ClearToEol(Program& p);
void InsertLine(Program& p);
void DeleteLine(Program& p);
void MoveCursor(Program& p, int x, int y);
int CursorX(Program& p);
int CursorY(Program& p);
void SetForeground(Program& p, int colour);
void SetBackground(Program& p, int colour);

// ConsoleOut: text at the cursor, wrapping at the window's right edge. CR
// goes to column 1, LF to the next row (scrolling the window at its bottom),
// BEL sounds the speaker and shows nothing.
void ConsoleWrite(Program& p, std::string_view text);
void ConsoleWriteInt(Program& p, long value);
void ConsoleWriteLn(Program& p, std::string_view text = {});

void Pause(Program& p, int delay_ms);
// A key's character, or 0 and then its scan code on the next call.
uint8_t GetKey(Program& p);
bool KeyWaiting(Program& p);

}  // namespace qvd
