// The window stack: framed, titled, opaque windows. Opening one saves the
// whole screen page, the console window and the console cursor; closing it
// puts them back.
#pragma once

#include <string_view>

#include "shell/program.h"

namespace qvd {

void InitWindowStack(Program& p);
void OpenWindow(Program& p, int x1, int y1, int x2, int y2, int fore, int back, Attr frame_attr,
                std::string_view title);
void CloseWindow(Program& p, int fore, int back);
void DrawFrame(Program& p, int x1, int y1, int x2, int y2, Attr attr, std::string_view title);

}  // namespace qvd
