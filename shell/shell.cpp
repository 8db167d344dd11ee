// The menu shell: start-up, the title and menu boxes, the dialogs, the exit.
#include "shell/shell.h"

#include <array>
#include <string>

#include "common/dos_text.h"
#include "common/exit_codes.h"
#include "common/fatal.h"
#include "common/io_errors.h"
#include "console/console.h"
#include "printing/printing.h"
#include "screen/screen.h"
#include "shell/order_form.h"
#include "shell/shell_layout.h"
#include "viewer/viewer.h"
#include "windows/windows.h"

namespace qvd {

namespace {

constexpr int MenuColumn = 29;
constexpr int BarWidth = 22;
constexpr int HelpColumn = 15;

// Each item is 22 characters, the same as BarWidth, so the bar covers an item exactly. Change both
// together.
constexpr std::array<const char*, 5> MenuItems = {
    " View the README File ", " Execute  the Program ", " Print  Documentation ",
    " Print an  Order Form ", " Exit  QVD User  Menu "};

struct HelpLines {
  const char* first;
  const char* second;
};

// The trailing spaces matter: MenuSelect writes these over the previous item's help without
// clearing, so they wipe what a longer text left behind.
constexpr std::array<HelpLines, 5> MenuHelp = {{
    {" This option is used to display a README File, if ",
     " one was provided on the disk, by the Author.     "},
    {" This option provides you with the necessary      ",
     " instructions needed to start the Main Program.   "},
    {" This option is used to Print the Documentation   ",
     " for the Main Program.                            "},
    {" This option will print an Order Form so that you ",
     " you may order additional programs from NORBASK.  "},
    {" This option exits this Menu, and returns you to ",
     " the DOS prompt.                                 "},
}};

// Items sit on every second row: item 1 on row 10, item 5 on row 18, inside the menu box's rows 8
// to 20.
int ItemRow(int item) { return item * 2 + 8; }

void CloseShellWindow(Program& p) {
  CloseWindow(p, p.windows, p.shell.ShellFore, p.shell.ShellBack);
}

// A heading too long for its start shows its first 80 characters from
// column 1, so it never spills onto another row.
void WriteHeading(Program& p, const Text& heading, int row, Attr attr) {
  // A 10-character heading starts at column 35 and one of 79 at column 1; 80 gives 0 and takes the
  // other branch.
  const int col = HeadingColumn(static_cast<int>(heading.size()));
  if (col >= 1) {
    WriteAt(p, heading, row, col, attr);
  } else {
    WriteAt(p, Cut(heading, 80), row, 1, attr);
  }
}

// The disk has no description: its line, and an exit status that tells a
// script the menu did not run.
void MissingDiskInfoStop(Program& p) {
  ShowCursor(p);
  WriteCharsAt(p, "QUORVEL DISKERY Menu Data File (DISKID.QVD) Missing", 1, 1);
  // Exit unwinds to the caller of the program, so ReadDiskInfo does not go on with a file that
  // failed to open.
  p.machine.Exit(ExitNoInput);
}

void DrawTitleBox(Program& p) {
  DiskInfo& d = p.shell.Disk;
  OpenWindow(p, p.windows, TitleBoxLeft, 1, TitleBoxRight, 6, 15, 0, 0x0F,
             "The QUORVEL DISKERY presents");
  WriteHeading(p, d.Heading1, 3, MakeAttr(15, 0));
  // Changes the stored heading itself, so drawing the box again without a new ReadDiskInfo would
  // pad it twice. "Games" becomes 9 characters and starts at column 36. The spaces show, because
  // this heading has a background of its own.
  d.Heading2 = PaddedHeading2(d.Heading2);
  WriteHeading(p, d.Heading2, 4, MakeAttr(15, 7));
  WriteHeading(p, d.Heading3, 5, MakeAttr(7, 0));
}

// Uses ShellFore and ShellBack, so RunMenu must set them first.
void DrawMenuBox(Program& p) {
  ShellState& s = p.shell;
  OpenWindow(p, p.windows, 25, 8, 55, 20, s.ShellFore, s.ShellBack,
             MakeAttr(s.ShellFore, s.ShellBack), "QUORVEL DISKERY Menu");
  for (int item = 1; item <= 5; ++item) {
    WriteAt(p, MenuItems[item - 1], ItemRow(item), MenuColumn, 0x07);
  }
  WriteAt(p, " Select Option using UP / Down Arrow Keys ", 21, 19, 0x0F);
}

void ShowReadme(Program& p) {
  ShellState& s = p.shell;
  OpenWindow(p, p.windows, 1, 1, 80, 24, 15, 0, 0x0F, "README File");
  // An exact match: "None" is taken as a file name here, although IsNoManual accepts it for the
  // manual.
  if (s.Disk.ReadmeName == NoReadme) {
    WriteCharsAt(p, "This diskette does NOT contain a README File that can", 10, 12);
    WriteCharsAt(p, "be displayed here.                                   ", 12, 12);
    WriteCharsAt(p, "Touch <ESC> To Continue ", 14, 12);
    WaitForEsc(p);
  } else {
    ViewFile(p, p.viewer, s.ShellFore, s.ShellBack, s.Disk.ReadmeName);
  }
  CloseShellWindow(p);
}

void ShowExecute(Program& p) {
  ShellState& s = p.shell;
  OpenWindow(p, p.windows, ExecuteLeft, 8, ExecuteRight, 21, s.ShellFore, s.ShellBack,
             MakeAttr(s.ShellFore, s.ShellBack), "Execute Main Program");
  WriteCharsAt(p, "To start the Main Program, after exiting this Menu, ", 11, 14);
  WriteCharsAt(p, "complete the following steps :", 12, 14);
  WriteCharsAt(p, " *  Place the Diskette in Drive A", 14, 14);
  WriteCharsAt(p, " *  Log onto Drive A by typing :   A:  ", 16, 14);
  // A text like any other: its first 255 characters.
  WriteCharsAt(p, Cut(std::string(ExecutePrompt) + s.Disk.StartCommand, MaxText), ExecuteStartRow,
               ExecuteTextColumn);
  // The label's 25 characters fill columns 17 to 41 of the frame's bottom row, so its two end
  // characters go in columns 16 and 42.
  WriteCharsAt(p, "\xB5", 21, 16);
  WriteAt(p, " Touch <ESC> To Continue ", 21, 17, MakeAttr(0, 7));
  WriteCharsAt(p, "\xC6", 21, 42);
  WaitForEsc(p);
  CloseShellWindow(p);
}

void ShowDocumentation(Program& p) {
  ShellState& s = p.shell;
  OpenWindow(p, p.windows, 10, 6, 70, 14, s.ShellFore, s.ShellBack,
             MakeAttr(s.ShellFore, s.ShellBack), "Print User Documentation");
  // Handles the two names that mean "none"; an empty name passes on to PrintDocument, which shows
  // the same notice.
  if (IsNoManual(s.Disk.ManualName)) {
    ShowNoManual(p);
  } else {
    PrintDocument(p, p.printing, s.ShellFore, s.ShellBack, s.Disk.ManualName);
  }
  CloseShellWindow(p);
}

void Dispatch(Program& p) {
  switch (p.shell.MenuChoice) {
    case 1: ShowReadme(p); break;
    case 2: ShowExecute(p); break;
    case 3: ShowDocumentation(p); break;
    case 4: PrintOrderForm(p); break;
    // One close for each window RunMenu opened, the menu box and the title box. The other options
    // leave these two open for the next turn of the menu.
    case 5:  // Exit: the menu's windows close; the caller says thank-you
      CloseShellWindow(p);
      CloseShellWindow(p);
      break;
    default: break;
  }
}

}  // namespace

void ReadDiskInfo(Program& p) {
  DosTextFile file;
  // Any failure to open counts as a missing description, not just a file that is not there.
  if (file.Open(p.machine, "DISKID.QVD") != IoOk) MissingDiskInfoStop(p);
  DiskInfo& d = p.shell.Disk;
  // The order of these fields is the file's line order. A file with fewer lines leaves the later
  // fields empty, and PrintDocument relies on that for the manual name.
  for (Text* field :
       {&d.Heading1, &d.Heading2, &d.Heading3, &d.ReadmeName, &d.StartCommand, &d.ManualName}) {
    if (int code = file.ReadLine(MaxText, *field); code != IoOk) {
      FatalIoStop(p.machine, code, IoSite::DiskInfoRead);
    }
  }
  if (int code = file.Close(); code != IoOk) FatalIoStop(p.machine, code, IoSite::DiskInfoClose);
}

// Changes attributes only, so the item's text stays in place and HideBar can undo the bar without
// writing it again.
void ShowBar(Program& p, int item) {
  PaintAttr(p, BarWidth, ItemRow(item), MenuColumn, MakeAttr(0, 7));
}

void HideBar(Program& p, int item) {
  PaintAttr(p, BarWidth, ItemRow(item), MenuColumn, MakeAttr(7, 0));
}

// Needs a choice from 1 to 5, since choice - 1 indexes MenuHelp. RunMenu passes MenuChoice itself,
// so each arrow key moves the shared state at once, and Enter leaves it on the chosen item.
void MenuSelect(Program& p, int16_t& choice) {
  ShellState& s = p.shell;
  do {
    ShowBar(p, choice);
    WriteAt(p, MenuHelp[choice - 1].first, 23, HelpColumn, 0x70);
    WriteAt(p, MenuHelp[choice - 1].second, 24, HelpColumn, 0x70);
    s.LastKey = GetKey(p);
    // A 0 announces an extended key, and the next GetKey gives its scan code. Arrows are tested
    // only here, so a plain character with the same value does not move the bar.
    if (s.LastKey == 0) {
      s.LastKey = GetKey(p);
      if (s.LastKey == ScanDown) {
        // The old row must lose its bar before choice changes, or it would stay highlighted. The
        // next turn of the loop draws the new one.
        HideBar(p, choice);
        choice = static_cast<int16_t>(choice == 5 ? 1 : choice + 1);
      } else if (s.LastKey == ScanUp) {
        HideBar(p, choice);
        choice = static_cast<int16_t>(choice == 1 ? 5 : choice - 1);
      }
    }
  } while (s.LastKey != KeyEnter);
}

void SayThankYou(Program& p) {
  ClearWindow(p);
  WriteAt(p, "Thank-you for making THE QUORVEL DISKERY your choice in ShareWare !", 1, 1,
          MakeAttr(15, 0));
  ShowCursor(p);
}

void RunProgram(Program& p) {
  RunMenu(p);
  SayThankYou(p);
  // Exit ends the program by unwinding, which is how this function keeps its promise not to
  // return.
  p.machine.Exit(0);
}

void RunMenu(Program& p) {
  // Opened before anything is drawn, so a printer that cannot be opened stops the program ahead of
  // the menu.
  if (int code = p.machine.PrinterOpen(); code != IoOk) {
    FatalIoStop(p.machine, code, IoSite::PrinterOpen);
  }
  InitPage(p, p.windows);
  // Must come before DrawTitleBox, which draws the headings read here.
  ReadDiskInfo(p);
  DrawTitleBox(p);
  p.shell.ShellFore = 15;
  p.shell.ShellBack = 0;
  DrawMenuBox(p);
  // Set once, outside the loop, so after a dialog the bar returns to the item last chosen.
  p.shell.MenuChoice = 1;
  do {
    MenuSelect(p, p.shell.MenuChoice);
    Dispatch(p);
  } while (p.shell.MenuChoice != 5);
}

}  // namespace qvd
