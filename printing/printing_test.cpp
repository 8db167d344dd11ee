// Documentation printing on the scripted machine: pages, pitch, prompts, errors.
#include "printing/printing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "disk_folder.h"
#include "page_picture.h"
#include "screen/screen.h"
#include "scripted_machine.h"
#include "shell/program.h"
#include "windows/windows.h"

namespace qvd {
namespace {

// A program with the "Print User Documentation" window open, as the menu
// opens it before calling PrintDocument. Its interior is columns 11 to 69,
// rows 7 to 13.
struct DocWindow {
  // Members are built in declaration order: m takes the path of disk and p takes m, so moving one
  // of these lines up would hand an unbuilt object to the next.
  DiskFolder disk;
  ScriptedMachine m{disk.path()};
  Program p{m};

  // The window is opened last because it relies on the console, screen and window stack set up
  // just before. Its corners are columns 10 and 70 and rows 6 and 14, so the frame stands one cell
  // outside the interior that Interior() reads.
  DocWindow() {
    InitConsole(p);
    InitScreen(p);
    InitWindowStack(p, p.windows);
    OpenWindow(p, p.windows, 10, 6, 70, 14, 15, 0, 0x0F, "Print User Documentation");
  }
  // Gives nullopt when PrintDocument returns normally and the exit code when it ends the program,
  // so a test can tell a cancelled print from a runtime error.
  std::optional<int> Print(std::string_view name) {
    return CatchExit([&] { PrintDocument(p, p.printing, 15, 0, name); });
  }
  // The raw bytes the printer got, control codes included, so comparisons cover pitch codes and
  // form feeds as well as text.
  std::string Printed() const { return std::string(m.printer.begin(), m.printer.end()); }
  // One interior row of the window, all 59 cells.
  std::string Interior(int row) {
    // Columns 11 to 69 inclusive make 69 - 11 + 1 = 59 cells, the width Padded() must match.
    std::string cells;
    for (int col = 11; col <= 69; ++col)
      cells += static_cast<char>(CharAt(m.ShownPage(), row, col));
    return cells;
  }
};

// Fills an expected text with blanks to the 59 cells Interior() returns, so a comparison also
// proves that nothing older is left to its right. A text longer than 59 would be cut.
std::string Padded(std::string text) {
  text.resize(59, ' ');
  return text;
}

// What the printer receives for a manual line in each pitch, for a page end,
// and after the last line.
std::string Normal(const std::string& text) { return "\x12" + text + "\r\n"; }
// 0x0F is decimal 15 and 0x12 in Normal() is 18, the codes SendPrinterCodes is tested with below.
// The pitch byte is expected before each line, not just where the pitch changes.
std::string Condensed(const std::string& text) { return "\x0F" + text + "\r\n"; }
const std::string PageEnd = "\x0C\r\n";
// The end of a job is an empty line without a pitch byte, then a form feed. It replaces PageEnd
// after the last page.
const std::string Ending = "\r\n\x0C\r\n";

// At most 15 characters for the numbers used here, well under 80, so these lines are expected in
// normal pitch.
std::string Numbered(int n) { return "Manual line " + std::to_string(n); }

TEST(PrintDocument, PaginatesSixtyThenFiftySevenLines) {
  DocWindow w;
  std::vector<std::string> lines;
  for (int n = 1; n <= 130; ++n) lines.push_back(Numbered(n));
  w.disk.WriteLines("MANUAL.TXT", lines);
  // The prompt waits for a key, so its answer is queued before Print() is called.
  w.m.Key(KeyEnter);

  EXPECT_EQ(w.Print("MANUAL.TXT"), std::nullopt);

  std::string expected;
  for (int n = 1; n <= 60; ++n) expected += Normal(Numbered(n));
  expected += PageEnd;
  for (int n = 61; n <= 117; ++n) expected += Normal(Numbered(n));
  expected += PageEnd;
  for (int n = 118; n <= 130; ++n) expected += Normal(Numbered(n));
  expected += Ending;
  EXPECT_EQ(w.Printed(), expected);
  EXPECT_EQ(w.Interior(10), Padded(" Touch <ESC> - To STOP Printing"));
  // The braces make a list of one element with value 0: the status was asked once, for printer
  // number 0, and not again for each page.
  EXPECT_EQ(w.m.printer_status_ports, std::vector<uint16_t>{0});
}

// The lengths sit on the borders: 80 still prints in normal pitch, 81 is the first condensed one,
// and 200 is cut to 132. The short line after them proves that the pitch goes back. An empty
// manual still sends one empty line before the ending.
TEST(PrintDocument, PitchFollowsEachLinesLength) {
  struct Case {
    const char* what;
    std::string manual;
    std::string expected;
  };
  // Parentheses are needed here: with braces, 80 and 'a' would be taken as two characters instead
  // of a count and a character.
  const std::string a80(80, 'a'), b81(81, 'b'), c200(200, 'c');
  const Case cases[] = {
      {"empty manual", "", Normal("") + Ending},
      {"80, 81 and 200 characters", DosLines({a80, b81, c200, "after"}),
       Normal(a80) + Condensed(b81) + Condensed(c200.substr(0, 132)) + Normal("after") + Ending},
  };
  for (const Case& c : cases) {
    // A new window per case keeps printer bytes and queued keys of one case out of the next.
    DocWindow w;
    w.disk.Write("MANUAL.TXT", c.manual);
    w.m.Key(KeyEnter);
    EXPECT_EQ(w.Print("MANUAL.TXT"), std::nullopt) << c.what;
    EXPECT_EQ(w.Printed(), c.expected) << c.what;
  }
}

TEST(PrintDocument, PromptIgnoresOtherKeysAndEscSendsNothing) {
  DocWindow w;
  w.disk.WriteLines("MANUAL.TXT", {"text"});
  // An extended key whose scan code equals Enter is not Enter.
  w.m.Key('x').Scan(KeyEnter).Key(KeyEsc);

  EXPECT_EQ(w.Print("MANUAL.TXT"), std::nullopt);

  EXPECT_EQ(w.Printed(), "");
  // Zero keys left shows that 'x' and the extended key were read and dropped, and that only ESC
  // ended the prompt.
  EXPECT_EQ(w.m.KeysLeft(), 0u);
  EXPECT_EQ(w.Interior(8), Padded(" Please Load Continuous Print Paper and set Printer"));
  EXPECT_EQ(w.Interior(9), Padded(" Options as desired."));
  EXPECT_EQ(w.Interior(10), Padded(" Touch <ENTER> To START Printing - or <ESC> To Cancel"));
}

// The number at the end of the message is the status byte in decimal: 0xB8 is 11 * 16 + 8 = 184.
// Two different values share the power message, and values without a text of their own fall to the
// undetermined one.
TEST(PrintDocument, NotReadyStatusIsExplainedInWords) {
  struct Case {
    uint8_t status;
    const char* shown;
  };
  const Case cases[] = {
      {0xB8, "Printer Power May be OFF  184"},     {0xB0, "Printer Power May be OFF  176"},
      {0x80, "Printer May Be OFF LINE   128"},     {0xA0, "Is the Paper Loaded and Ready  160"},
      {0x91, "Undetermined Printer Problem  145"}, {0x00, "Undetermined Printer Problem  0"},
  };
  for (const Case& c : cases) {
    DocWindow w;
    w.disk.WriteLines("MANUAL.TXT", {"text"});
    w.m.printer_status = c.status;

    // No key is queued, so the call has to return by itself after the pause.
    EXPECT_EQ(w.Print("MANUAL.TXT"), std::nullopt);

    EXPECT_EQ(w.Interior(8), Padded(std::string(" ") + c.shown)) << c.shown;
    EXPECT_EQ(w.Interior(9), Padded(" Please Correct and Re-Try")) << c.shown;
    EXPECT_EQ(w.m.beeps, 1) << c.shown;
    EXPECT_EQ(w.m.pauses, std::vector<int>{2000}) << c.shown;
    EXPECT_EQ(w.Printed(), "") << c.shown;
    // The raw status byte stays in the printing state after the message.
    EXPECT_EQ(w.p.printing.LastPrinterStatus, c.status) << c.shown;
  }
}

// The file exists under that very name, so the refusal comes from the leading '>' and not from a
// missing manual.
TEST(PrintDocument, NameStartingWithAngleBracketDoesNothing) {
  DocWindow w;
  w.disk.WriteLines(">MANUAL.TXT", {"text"});
  // Text put in the window first makes the blank rows below proof that the window was cleared.
  ConsoleWrite(w.p, "left over");
  w.m.Key(KeyEnter);

  EXPECT_EQ(w.Print(">MANUAL.TXT"), std::nullopt);

  for (int row = 7; row <= 13; ++row) EXPECT_EQ(w.Interior(row), Padded("")) << row;
  EXPECT_TRUE(w.m.printer_status_ports.empty());
  EXPECT_EQ(w.Printed(), "");
  EXPECT_EQ(w.m.beeps, 0);
  // The Enter is still queued: no prompt was shown that could have read it.
  EXPECT_EQ(w.m.KeysLeft(), 1u);
}

TEST(PrintDocument, EmptyNameShowsTheNoManualNoticeUntilEsc) {
  DocWindow w;
  // Neither a letter nor an extended key whose scan code equals ESC closes the notice; the real
  // ESC does.
  w.m.Key('a').Scan(KeyEsc).Key(KeyEsc);

  EXPECT_EQ(w.Print(""), std::nullopt);

  EXPECT_EQ(w.Interior(8), Padded(" Sorry, but there was no User Manual provided on this disk"));
  EXPECT_EQ(w.Interior(10), Padded(" Touch <ESC> To Continue"));
  // Colours 15 on 0, as passed by Print(), give the attribute 0 * 16 + 15 = 0x0F.
  EXPECT_EQ(AttrAt(w.m.ShownPage(), 8, 12), 0x0F);
  EXPECT_EQ(w.m.KeysLeft(), 0u);
  EXPECT_TRUE(w.m.printer_status_ports.empty());
  EXPECT_EQ(w.Printed(), "");
}

TEST(PrintDocument, CheckedIoFailuresStopWithTheRuntimeError) {
  struct Case {
    const char* what;
    const char* manual;  // "file", "folder" or ""
    int write_error;
    int code;
    const char* line_start;
    // Empty by default, so rows that fail by other means need not name a fault.
    DosFault fault = {};
  };
  const Case cases[] = {
      {"missing manual", "", 0, 2, "Runtime error 002 at "},
      {"manual is a folder", "folder", 0, 5, "Runtime error 005 at 0005:0001."},
      {"printer write fails", "file", 160, 160, "Runtime error 160 at "},
      {"manual locked", "file", 0, 5, "Runtime error 005 at ", {.open = 5}},
      {"manual unreadable", "file", 0, 100, "Runtime error 100 at ", {.read = 100}},
  };
  for (const Case& c : cases) {
    DocWindow w;
    // The comparison goes through string_view because == on two char pointers would compare
    // addresses, not text. The row with "" creates neither file nor folder.
    if (c.manual == std::string_view("file")) w.disk.WriteLines("MANUAL.TXT", {"text"});
    if (c.manual == std::string_view("folder")) {
      std::filesystem::create_directory(w.disk.path() / "MANUAL.TXT");
    }
    w.m.Fail("manual.txt", c.fault);
    w.m.printer_write_error = c.write_error;
    w.m.Key(KeyEnter);

    EXPECT_EQ(w.Print("MANUAL.TXT"), c.code) << c.what;

    // rfind with start position 0 can match only at the beginning, so this is a prefix test. Rows
    // without a full address leave it open.
    EXPECT_EQ(w.m.stdout_text.rfind(c.line_start, 0), 0u) << w.m.stdout_text;
    EXPECT_EQ(w.m.stdout_text.substr(w.m.stdout_text.size() - 3), ".\r\n") << c.what;
    // Not even a pitch byte may have reached the printer when the program stops.
    EXPECT_EQ(w.Printed(), "") << c.what;
  }
}

// A read that fails after the manual's last line, where the reader looks
// for more, stops the program at the manual's reading, not at its close.
TEST(PrintDocument, ReadErrorAtTheEndStopsAtTheRead) {
  DocWindow w;
  w.disk.WriteLines("MANUAL.TXT", {"text"});
  // The fault starts after 6 bytes, the four of "text" and its line end, so the line itself is
  // still read.
  w.m.Fail("manual.txt", {.read = 100, .read_after = 6});
  w.m.Key(KeyEnter);
  EXPECT_EQ(w.Print("MANUAL.TXT"), 100);
  EXPECT_EQ(w.m.stdout_text, "Runtime error 100 at 0005:0002.\r\n");
  // The line is printed, but Ending is absent because the program stops before the job is closed.
  EXPECT_EQ(w.Printed(), Normal("text"));
}

// Runs the whole program instead of PrintDocument alone, since the key that stops printing must
// still be there for the menu to read.
TEST(PrintDocument, KeyStopsAfterTheCurrentLineAndStaysUnread) {
  DiskFolder disk;
  disk.WriteLines("DISKID.QVD",
                  {"Heading one", "Heading two", "Heading three", "NONE", "GO", "MANUAL.TXT"});
  std::vector<std::string> lines;
  for (int n = 1; n <= 10; ++n) lines.push_back(Numbered(n));
  disk.WriteLines("MANUAL.TXT", lines);
  ScriptedMachine m(disk.path());
  Program p(m);
  // The bar starts on option 1, so two steps down reach option 3.
  m.Scan(ScanDown).Scan(ScanDown).Key(KeyEnter);  // option 3
  m.Key(KeyEnter);                                // start printing
  m.Key(KeyEnter, 2);  // seen after the third line; the menu then runs option 3 again
  m.Key(KeyEsc);       // the second prompt
  // The bar is still on option 3 after the cancelled second print, so two steps reach option 5.
  m.Scan(ScanDown).Scan(ScanDown).Key(KeyEnter);  // exit

  EXPECT_EQ(RunScripted(p), 0);

  const std::string printed(m.printer.begin(), m.printer.end());
  // A job stopped by a key is still closed with the same ending as a complete one.
  EXPECT_EQ(printed, Normal(Numbered(1)) + Normal(Numbered(2)) + Normal(Numbered(3)) + Ending);
  // One status check for each of the two runs of option 3, the cancelled one included.
  EXPECT_EQ(m.printer_status_ports.size(), 2u);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

// Codes are taken at positions 0, 3 and so on, whatever character stands between them: "27 64"
// gives 0x1B and 0x40. A single digit left at the end sends nothing, so "12,1" gives just 0x0C.
TEST(SendPrinterCodes, SendsTwoDigitCodesThreeCharactersApart) {
  struct Case {
    const char* codes;
    std::string bytes;
  };
  const Case cases[] = {
      {"15", "\x0F"}, {"18", "\x12"}, {"27 64", "\x1B\x40"}, {"1", ""}, {"", ""}, {"12,1", "\x0C"},
  };
  for (const Case& c : cases) {
    DocWindow w;
    SendPrinterCodes(w.p, c.codes);
    EXPECT_EQ(w.Printed(), c.bytes) << c.codes;
  }
}

}  // namespace
}  // namespace qvd
