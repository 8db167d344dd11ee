// The window stack: framed, titled, opaque windows. Opening one saves the
// whole screen page, the console window and the console cursor; closing it
// puts them back.
#pragma once

#include <string_view>

#include "common/display.h"
#include "windows/window_state.h"

namespace qvd {

void InitWindowStack(Display& p, WindowState& w);
// The start of every page the program draws from nothing (the menu, the
// collection's list, the checker's run): the console and the screen layer
// set up, the cursor hidden, the page cleared and no window open.
void InitPage(Display& p, WindowState& w);
void OpenWindow(Display& p, WindowState& w, int x1, int y1, int x2, int y2, int fore, int back,
                Attr frame_attr, std::string_view title);
void CloseWindow(Display& p, WindowState& w, int fore, int back);
void DrawFrame(Display& p, int x1, int y1, int x2, int y2, Attr attr, std::string_view title);

}  // namespace qvd
