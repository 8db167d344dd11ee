// Documentation printing: the printer status test and the manual.
#include "printing/printing.h"

#include <string>

#include "common/dos_text.h"
#include "common/io_errors.h"
#include "console/console.h"
#include "screen/screen.h"

namespace qvd {

namespace {

// Lines longer than this are printed in condensed pitch.
constexpr std::size_t NormalPitchColumns = 80;

constexpr std::string_view LineEnd = "\r\n";
// Carries its own CR LF, so the text after it starts one line below the top of the new page.
constexpr std::string_view FormFeed = "\x0C\r\n";

constexpr uint8_t PrinterStatusFn = 0x02;

// Shows the status that PrinterReady kept, so it must follow a call that returned false. The
// number after the words is decimal: A0h gives the paper question and 160.
void ShowNotReady(Display& p, const PrintingState& printing) {
  const uint16_t status = printing.LastPrinterStatus;
  MoveCursor(p, 2, 2);
  ConsoleWrite(p, "\x07");
  ConsoleWrite(p, PrinterProblem(status));
  ConsoleWrite(p, "  ");
  ConsoleWriteInt(p, status);
  ConsoleWriteLn(p);
  MoveCursor(p, 2, 3);
  ConsoleWriteLn(p, "Please Correct and Re-Try");
  Pause(p, 2000);
}

// The paper prompt. True for Enter, false for ESC.
bool ConfirmPrinting(Display& p) {
  MoveCursor(p, 2, 2);
  ConsoleWriteLn(p, "Please Load Continuous Print Paper and set Printer");
  MoveCursor(p, 2, 3);
  ConsoleWriteLn(p, "Options as desired.");
  MoveCursor(p, 2, 4);
  ConsoleWrite(p, "Touch <ENTER> To START Printing - or <ESC> To Cancel");
  // Keys other than Enter and ESC are dropped and the wait goes on.
  for (;;) {
    const uint8_t key = ReadPlainKey(p);
    if (key == KeyEnter) return true;
    if (key == KeyEsc) return false;
  }
}

// One manual line with its pitch code before it; a form feed after the line
// that ends a page.
void PrintLine(Display& p, const std::string& line, int& line_count) {
  // The pitch code goes out before each line, changed or not: 80 characters stay in normal pitch,
  // 81 switch to condensed.
  SetCondensed(p, line.size() > NormalPitchColumns);
  WritePrinter(p, line + std::string(LineEnd), IoSite::PrinterWrite);
  if (++line_count > PageEndLine) {
    line_count = PageRestartLine;
    WritePrinter(p, FormFeed, IoSite::PrinterWrite);
  }
}

}  // namespace

void ShowNoManual(Display& p) {
  WriteCharsAt(p, "Sorry, but there was no User Manual provided on this disk", 8, 12);
  WriteCharsAt(p, "Touch <ESC> To Continue", 10, 12);
  WaitForEsc(p);
}

bool PrinterReady(Display& p, PrintingState& printing, uint16_t port) {
  Regs r;
  r.set_ah(PrinterStatusFn);
  // Keeps bit 1 alone, so PrintDocument's 1 and the order form's 0 both become 0.
  r.dx = static_cast<uint16_t>(port & 2);
  p.machine.PrinterBios(r);
  const uint8_t status = r.ah();
  // A ready printer leaves LastPrinterStatus as it was, so the field still holds the last failure.
  if (status == PrinterStatusReady) return true;
  printing.LastPrinterStatus = status;
  return false;
}

std::string_view PrinterProblem(uint16_t status) {
  // Compares the whole byte, not single bits, so a status such as 30h falls to the default.
  switch (status) {
    case 0xB8:
    case 0xB0: return "Printer Power May be OFF";
    case 0x80: return "Printer May Be OFF LINE ";
    case 0xA0: return "Is the Paper Loaded and Ready";
    default: return "Undetermined Printer Problem";
  }
}

void PrintDocument(Display& p, PrintingState& printing, int, int, std::string_view name) {
  ClearWindow(p);
  // A short description file leaves the name empty: there is no manual.
  if (name.empty()) {
    ShowNoManual(p);
    return;
  }
  // The empty name had to be handled first, because front() needs a character. A name starting
  // with '>' returns with no message and nothing printed.
  if (name.front() == '>') return;
  if (PrinterReady(p, printing, 1)) {
    PrintFile(p, name);
    return;
  }
  ShowNotReady(p, printing);
}

void PrintFile(Display& p, std::string_view name) {
  if (!ConfirmPrinting(p)) return;
  MoveCursor(p, 2, 4);
  ConsoleWrite(p, "Touch <ESC> - To STOP Printing                      ");
  int line_count = 1;
  DosTextFile manual;
  if (int code = manual.Open(p.machine, name); code != IoOk) {
    FatalIoStop(p.machine, code, IoSite::ManualOpen);
  }
  std::string line;
  // A key is looked for between lines, so a line under way is sent whole. The key is not taken
  // here: it stays waiting for the menu.
  do {
    if (int code = manual.ReadLine(PrintLineText, line); code != IoOk) {
      FatalIoStop(p.machine, code, IoSite::ManualRead);
    }
    PrintLine(p, line, line_count);
  } while (!manual.AtEnd() && !KeyWaiting(p));
  if (int code = manual.ReadError(); code != IoOk) FatalIoStop(p.machine, code, IoSite::ManualRead);
  // Sent after a stop by key as well as at the end of the file, so both finish with a form feed.
  WritePrinter(p, LineEnd, IoSite::PrinterWrite);
  WritePrinter(p, FormFeed, IoSite::PrinterWrite);
  if (int code = manual.Close(); code != IoOk) FatalIoStop(p.machine, code, IoSite::ManualClose);
}

void SendPrinterCodes(Display& p, std::string_view codes) {
  // For "27 64" i is 0, then 3; the character between pairs is not looked at. An empty string or a
  // lone last character sends nothing.
  for (std::size_t i = 0; i + 1 < codes.size(); i += 3) {
    const char tens = codes[i];
    const char ones = codes[i + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') continue;
    const char byte = static_cast<char>((tens - '0') * 10 + (ones - '0'));
    WritePrinter(p, std::string_view(&byte, 1), IoSite::PrinterWrite);
  }
}

void SetCondensed(Display& p, bool on) { SendPrinterCodes(p, on ? "15" : "18"); }

void WritePrinter(Display& p, std::string_view bytes, IoSite site) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (int code = p.machine.PrinterWrite(data, bytes.size()); code != IoOk) {
    FatalIoStop(p.machine, code, site);
  }
}

}  // namespace qvd
