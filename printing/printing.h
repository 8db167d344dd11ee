// Documentation printing: the printer status test and printing the manual.
// All printing goes to PrinterOut, the machine's LPT1; every write is passed
// on at once and checked.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/display.h"
#include "common/fatal.h"
#include "printing/printing_state.h"

namespace qvd {

// Page geometry: the line counter starts at 1 on the first page; the line
// that takes it past PageEndLine is followed by a form feed, and the counter
// then restarts at PageRestartLine, so the first page holds 60 lines and every
// later one 57.
constexpr int PageEndLine = 60;
constexpr int PageRestartLine = 4;
constexpr int LaterPageLines = PageEndLine - PageRestartLine + 1;

// INT 17h status bytes the program names.
constexpr uint8_t PrinterStatusReady = 0x90;

// Asks the printer BIOS for the status of the printer `port` AND 2. True when
// it is 90h; otherwise the status is kept in LastPrinterStatus.
bool PrinterReady(Display& p, PrintingState& printing, uint16_t port);

// The words shown for a not-ready status.
std::string_view PrinterProblem(uint16_t status);

// The no-manual notice in the option 3 dialog, until ESC.
void ShowNoManual(Display& p);

// Option 3: checks the printer, explains a not-ready one, or prints the
// manual `name`. `fore` and `back` are accepted and not used.
void PrintDocument(Display& p, PrintingState& printing, int fore, int back, std::string_view name);

// The paper prompt, then the manual line by line until its end or a key.
void PrintFile(Display& p, std::string_view name);

// Sends control bytes written as two decimal digits each, three characters
// apart ("15", "18", "27 64").
void SendPrinterCodes(Display& p, std::string_view codes);

// Condensed pitch (15) when on, normal pitch (18) when not.
void SetCondensed(Display& p, bool on);

// Writes bytes to PrinterOut at once; a failure stops the program through
// FatalIoStop, naming `site`.
void WritePrinter(Display& p, std::string_view bytes, IoSite site);

}  // namespace qvd
