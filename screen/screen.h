// Direct screen output: characters and attributes stored straight into video
// memory at absolute positions (row first, 1-based), adapter detection, the
// hardware cursor and whole-page copies. It never touches the console.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/display.h"

namespace qvd {

void InitScreen(Display& p);
uint8_t DetectAdapter(Display& p);

void WriteAt(Display& p, std::string_view text, int row, int col, Attr attr);
void WriteCharsAt(Display& p, std::string_view text, int row, int col);
void PaintAttr(Display& p, int count, int row, int col, Attr attr);

void HideCursor(Display& p);
void ShowCursor(Display& p);

// ScreenColumns: the screen width from the BIOS data area.
int ScreenColumns(Display& p);

void SaveScreenPage(Display& p, uint8_t* buffer);
void RestoreScreenPage(Display& p, const uint8_t* buffer);

}  // namespace qvd
