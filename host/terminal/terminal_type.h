// Whether the terminal type in TERM is one that ncurses knows.
#pragma once

namespace qvd {

// Looks the type up for the terminal on standard output and lets the entry
// go again. Asked before ncurses starts, because a start that fails on an
// unknown type leaves memory behind.
bool TerminalTypeKnown();

}  // namespace qvd
