// The notice shown while the terminal is too small for the page.
#include "host/terminal/size_notice.h"

#include "host/terminal/page_reading.h"
#include "pc/machine.h"

namespace qvd {

namespace {

// Breaks one line of text into lines of at most `cols` characters, at spaces
// where it can; leading spaces of a line are kept, as they indent a command.
void WrapLine(const std::string& line, std::size_t cols, std::vector<std::string>& out) {
  std::string rest = line;
  while (rest.size() > cols) {
    std::size_t cut = rest.rfind(' ', cols);
    const std::size_t indent = rest.find_first_not_of(' ');
    if (cut == std::string::npos || cut == 0 || cut < indent) cut = cols;  // one long word
    out.push_back(rest.substr(0, cut));
    const std::size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  out.push_back(rest);
}

}  // namespace

std::vector<std::string> SizeNotice(int rows, int cols) {
  const std::string text = "This menu needs a terminal of " + std::to_string(PageColumns) + " x " +
                           std::to_string(PageRows) + " (" + std::to_string(PageColumns) + " x " +
                           std::to_string(MinimumRows) + " will do).\nThis one is " +
                           std::to_string(cols) + " x " + std::to_string(rows) +
                           ".\nPlease enlarge the window, or in xterm run\n"
                           "  resize -s 25 80\n"
                           "before starting the menu. Inside tmux, its status bar takes one row.";
  std::vector<std::string> wrapped;
  const std::size_t width = cols > 0 ? static_cast<std::size_t>(cols) : 1;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    WrapLine(text.substr(start, end - start), width, wrapped);
    start = end + 1;
  }
  return wrapped;
}

void DrawSizeNotice(TerminalOutput& output, const TermCaps& caps, int rows, int cols) {
  output.Invalidate();
  output.Append(caps.sgr0 + caps.clear + caps.civis);
  const std::vector<std::string> notice = SizeNotice(rows, cols);
  for (int row = 0; row < rows && row < static_cast<int>(notice.size()); ++row) {
    output.Append(output.Param(caps.cup, row, 0));
    output.Append(notice[row]);
  }
  output.Flush();
}

}  // namespace qvd
