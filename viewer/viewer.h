// The README viewer: loads a text file into a list of lines and pages
// through it inside the open "README File" window.
#pragma once

#include <string_view>

#include "common/display.h"
#include "viewer/viewer_state.h"

namespace qvd {

// Page rows 1 to 21 are window rows 1 to 21, screen rows 2 to 22.
constexpr int PageLines = 21;

// A whole viewing: the key help on row 25, loading, paging until ESC, and
// the release of every line.
void ViewFile(Display& p, ViewerState& v, int fore, int back, std::string_view name);

// Draws the page when asked and handles keys until ESC.
void ViewLoop(Display& p, ViewerState& v);

// Draws the page rows that have a line, from TopLine.
void DrawPage(Display& p, ViewerState& v);

// Reads one key and acts on it.
void HandleViewKey(Display& p, ViewerState& v);

}  // namespace qvd
