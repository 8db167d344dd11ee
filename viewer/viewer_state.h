// State of the README viewer: the line list of one viewing and the paging
// state that walks it.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/line_arena.h"

namespace qvd {

// One line of the README. The node is a 24-byte header in the viewing's
// arena; the `Length` characters it keeps (at most 78) follow it directly,
// and the next node follows them: nodes are packed, with no padding, so a
// 75-character line takes 99 bytes.
struct [[gnu::packed]] LineNode {
  LineNode* Next = nullptr;
  LineNode* Prev = nullptr;
  int64_t LineNo : 56 = 0;  // 0-based position in the file
  uint64_t Length : 8 = 0;

  std::string_view Text() const { return {reinterpret_cast<const char*>(this + 1), Length}; }
};

struct ViewerState {
  LineNode* FirstLine = nullptr;
  LineNode* LastLine = nullptr;
  LineNode* TopLine = nullptr;  // the line on page row 1
  int64_t TotalLines = 0;
  bool Redraw = false;       // the page must be drawn again
  bool LowMemory = false;    // stops the loading
  bool LoadStopped = false;  // ESC stopped the loading: the viewing ends
  int CursorRow = 1;         // invisible; only delays upward scrolling
  uint8_t ViewKey = 0;       // last key read, a scan code in place of its 0
  LineArena Lines;           // every node of the current viewing
};

}  // namespace qvd
