// The notice shown instead of the page while the terminal is smaller than it.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/term_caps.h"
#include "host/terminal/terminal_output.h"

namespace qvd {

// The lines of the notice, each at most `cols` wide: words are carried to the
// next line, and only a word longer than a whole line is cut.
std::vector<std::string> SizeNotice(int rows, int cols);

// Clears the terminal of `rows` x `cols` and sends the notice on it.
void DrawSizeNotice(TerminalOutput& output, const TermCaps& caps, int rows, int cols);

}  // namespace qvd
