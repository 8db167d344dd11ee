// The INT 17h status byte from the printer drivers and the print service.
#include "host/printer/printer_status.h"

namespace qvd {

namespace {
constexpr uint8_t ActiveLowLines = 0x48;  // nACK and nERROR
constexpr uint8_t StatusLines = 0xF8;     // the five lines of the port
constexpr int QueueStopped = 5;

bool IsPaperReason(const std::string& reason) {
  for (const char* paper : {"media-empty", "media-needed", "media-jam"}) {
    if (reason.starts_with(paper)) return true;
  }
  return false;
}
}  // namespace

uint8_t BiosStatusFromParallel(uint8_t status_register) {
  return static_cast<uint8_t>((status_register ^ ActiveLowLines) & StatusLines);
}

uint8_t BiosStatusFromUsb(uint8_t port_status) {
  uint8_t bios = BiosNotBusy;
  bios |= port_status & (BiosPaperOut | BiosSelected);
  if (!(port_status & BiosIoError)) bios |= BiosIoError;
  return bios;
}

uint8_t BiosStatusFromQueue(const QueueState& queue) {
  if (!queue.answered || !queue.found) return BiosNoPrinter;
  bool error = false;
  for (const std::string& reason : queue.reasons) {
    if (IsPaperReason(reason)) return BiosNoPaper;
    if (reason.ends_with("-error")) error = true;
  }
  if (queue.state == QueueStopped || !queue.accepting) return BiosOffLine;
  return error ? BiosPrinterError : BiosPrinterReady;
}

}  // namespace qvd
