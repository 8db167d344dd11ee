// The order form: 56 fixed lines to the printer.
#include "shell/order_form.h"

#include <array>
#include <string>

#include "console/console.h"
#include "printing/printing.h"
#include "screen/screen.h"

namespace qvd {

namespace {

// The form as printed; lines 16 to 35 (the numbers 1. to 20.) are made when
// it is written. The lines keep their trailing spaces.
constexpr std::array<const char*, 15> FormHead = {
    "THE QUORVEL DISKERY Order Form",
    "==============================",
    "",
    "Ordered by :",
    "",
    "------------------------------                Single Disk - $ 2.50",
    "",
    "------------------------------            Double Disk Set - $ 5.00",
    "",
    "------------------------------            Triple Disk Set - $ 7.50",
    "",
    "",
    "Catalog No.   Program Title                 Price",
    "---------------------------------------------------",
    "",
};
constexpr int FormNumberedLines = 20;
constexpr std::array<const char*, 21> FormTail = {
    "---------------------------------------------------",
    "",
    "                          Sub-Total : $          ",
    "",
    "              Shipping and Handling : $ 3 . 50   ",
    "",
    "      ZQ Residents add 5% Sales Tax :            ",
    "",
    "",
    "                        TOTAL PRICE : $          ",
    "",
    "",
    "Make Check or Money Order Payable to :  THE QUORVEL DISKERY ",
    "                                        P.O. BOX 316",
    "                                        ORBY, ZQ. 50968",
    "",
    "MASTER CARD and VISA Orders Are Accepted ",
    "",
    "Circle : Master Card      Visa",
    "Card No:                                Exp. Date : ",
    "Signature :          ",
};

constexpr const char* PrinterWarning = "Please Check Your Printer !";
constexpr int WarningRow = 25;
constexpr int WarningColumn = 28;

void WriteFormLine(Program& p, const std::string& line) {
  WritePrinter(p, line + "\r\n", IoSite::OrderFormWrite);
}

// Flashes the warning on the bottom row with a beep, then blanks its
// characters; the cells keep the warning's attribute.
void FlashPrinterWarning(Program& p) {
  WriteAt(p, PrinterWarning, WarningRow, WarningColumn, MakeAttr(15, 0));
  ConsoleWrite(p, "\x07");
  Pause(p, 1200);
  WriteCharsAt(p, std::string(std::string_view(PrinterWarning).size(), ' '), WarningRow,
               WarningColumn);
}

}  // namespace

void PrintOrderForm(Program& p) {
  if (!PrinterReady(p, p.printing, 0)) {
    FlashPrinterWarning(p);
    return;
  }
  for (const char* line : FormHead) WriteFormLine(p, line);
  for (int n = 1; n <= FormNumberedLines; ++n) WriteFormLine(p, std::to_string(n) + ".");
  for (const char* line : FormTail) WriteFormLine(p, line);
}

}  // namespace qvd
