// The README viewer of the real binary in an 80 x 25 terminal emulator: the
// sample disk's README paged, and a README full of terminal controls that
// must reach the screen as glyphs, not as commands.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "disk_folder.h"
#include "e2e_kit.h"
#include "pty_terminal.h"
#include "test_disks.h"

namespace qvd {
namespace {

constexpr const char* StatusLine =
    "Viewing Options : Page Up   Page Down   Up/Down Arrow   Home   End   ESC to Exit";

// The lines of a DOS text file (CR LF ends), as a line node keeps them: the
// first 78 characters, padded to the page's width.
std::vector<std::string> PageLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream stream(ReadFileBytes(file.string()));
  for (std::string line; std::getline(stream, line, '\n');) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(78, ' ');
    lines.push_back(line);
  }
  return lines;
}

// Expects the README's lines from `first` (0-based) on the page rows 2 to 22.
void ExpectPage(const PtyTerminal& t, const std::vector<std::string>& lines, std::size_t first) {
  for (int row = 1; row <= 21; ++row) {
    const std::size_t line = first + static_cast<std::size_t>(row - 1);
    EXPECT_EQ(t.TextAt(row, 1, 78), line < lines.size() ? lines[line] : std::string(78, ' '))
        << "screen row " << row + 1;
  }
}

TEST(ViewerEndToEnd, SampleReadmePagesAndEscRestoresTheMenuExactly) {
  const std::filesystem::path disk = QVD_SAMPLE_DISK;
  const std::vector<std::string> lines = PageLines(disk / "README.TXT");
  ASSERT_GT(lines.size(), 22u);
  PtyTerminal t;
  ASSERT_TRUE(StartMenu(t, disk)) << t.ScreenText();
  const std::vector<TermCell> menu = t.Snapshot();

  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(StatusLine)) << t.ScreenText();
  EXPECT_EQ(t.TextAt(0, 0, 17), "╒═╡ README File ╞");
  ExpectPage(t, lines, 0);
  EXPECT_EQ(t.TextAt(22, 1, 78), std::string(78, ' '));  // window row 22
  EXPECT_EQ(t.TextAt(23, 0, 2), "╘═");
  EXPECT_EQ(t.RowText(24), StatusLine);
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(t.Cell(24, col).fg, Black) << col;
    EXPECT_EQ(t.Cell(24, col).bg, Grey) << col;
  }

  t.Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return t.TextAt(1, 1, 78) == lines[1]; })) << t.ScreenText();
  ExpectPage(t, lines, 1);
  EXPECT_EQ(t.RowText(24), StatusLine);

  t.Key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenHas("Viewing Options"); }));
  ASSERT_TRUE(t.WaitForText(MenuPrompt));
  const std::vector<TermCell> after = t.Snapshot();
  for (std::size_t i = 0; i < menu.size(); ++i) {
    ASSERT_TRUE(after[i] == menu[i]) << "row " << i / 80 << " col " << i % 80 << ": '"
                                     << after[i].glyph << "' instead of '" << menu[i].glyph << "'";
  }
}

TEST(ViewerEndToEnd, TerminalControlsInTheReadmeShowAsGlyphsAndChangeNothing) {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD", {"One", "Two", "Three", "README.TXT", "GO", "MANUAL.DOC"});
  const std::string controls =
      "T\x1B]0;title\x07 C\x1B[2J R\x1B[31m S\x1B[?25h B\x07 N" + std::string(1, '\0') + "!";
  disk.Write("README.TXT", controls + "\r\nafter\r\n");
  PtyTerminal t;
  ASSERT_TRUE(StartMenu(t, disk.path())) << t.ScreenText();
  ASSERT_FALSE(t.CursorVisible());
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(StatusLine)) << t.ScreenText();

  // ESC as ←, BEL as •, NUL as a blank.
  EXPECT_EQ(t.TextAt(1, 1, 39), "T←]0;title• C←[2J R←[31m S←[?25h B• N !");
  EXPECT_EQ(t.TextAt(2, 1, 5), "after");
  EXPECT_EQ(t.TextAt(0, 0, 17), "╒═╡ README File ╞");  // nothing cleared
  EXPECT_EQ(t.TitleSets(), 0);
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_EQ(t.Bells(), 0);
  // Every cell of the line, and the line after, in the window's colours.
  const TermCell first = t.Cell(1, 1);
  for (int col = 1; col < 79; ++col) {
    EXPECT_EQ(t.Cell(1, col).fg, first.fg) << col;
    EXPECT_EQ(t.Cell(1, col).bg, first.bg) << col;
    EXPECT_EQ(t.Cell(2, col).fg, first.fg) << col;
  }
  EXPECT_EQ(t.Cell(24, 0).bg, Grey);
}

// Keys that arrive together: each one moves the page, but only the page
// the last one leads to is sent, and the terminal ends showing it whole.
TEST(ViewerEndToEnd, BurstOfKeysSkipsToTheLastPage) {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD", {"One", "Two", "Three", "README.TXT", "GO", "MANUAL.DOC"});
  std::vector<std::string> text;
  for (int i = 1; i <= 500; ++i) {
    std::string line = "Line " + std::to_string(i) + " ";
    while (line.size() < 78) line += static_cast<char>('a' + (i * 7 + line.size()) % 26);
    text.push_back(line);
  }
  disk.WriteLines("README.TXT", text);
  const std::vector<std::string> lines = PageLines(disk.path() / "README.TXT");
  PtyTerminal t;
  ASSERT_TRUE(StartMenu(t, disk.path())) << t.ScreenText();
  t.Key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(StatusLine)) << t.ScreenText();
  t.WaitQuiet();
  std::size_t before = t.BytesReceived();
  t.Key(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(t.WaitUntil([&] { return t.TextAt(1, 1, 78) == lines[21]; })) << t.ScreenText();
  t.WaitQuiet();
  const std::size_t one_page = t.BytesReceived() - before;

  // Ten PgDn, then Up and Down, in one write.
  std::string keys;
  for (int i = 0; i < 10; ++i) keys += "\033[6~";
  keys += "\033OA\033OA\033OB";
  before = t.BytesReceived();
  t.Bytes(keys);
  const std::size_t top = 21 + 10 * 21 - 1;
  ASSERT_TRUE(t.WaitUntil([&] { return t.TextAt(1, 1, 78) == lines[top]; })) << t.ScreenText();
  t.WaitQuiet();
  ExpectPage(t, lines, top);
  EXPECT_EQ(t.RowText(24), StatusLine);
  EXPECT_LT(t.BytesReceived() - before, 2 * one_page);  // one page sent, not thirteen updates
}

}  // namespace
}  // namespace qvd
