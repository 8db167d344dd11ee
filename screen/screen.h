// Direct screen output: characters and attributes stored straight into video
// memory at absolute positions (row first, 1-based), adapter detection, the
// hardware cursor and whole-page copies. It never touches the console.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/program.h"

namespace qvd {

void InitScreen(Program& p);
uint8_t DetectAdapter(Program& p);

void WriteAt(Program& p, std::string_view text, int row, int col, Attr attr);
void WriteCharsAt(Program& p, std::string_view text, int row, int col);
void PaintAttr(Program& p, int count, int row, int col, Attr attr);

void HideCursor(Program& p);
void ShowCursor(Program& p);

// ScreenColumns: the screen width from the BIOS data area.
int ScreenColumns(Program& p);

void SaveScreenPage(Program& p, uint8_t* buffer);
void RestoreScreenPage(Program& p, const uint8_t* buffer);

}  // namespace qvd
