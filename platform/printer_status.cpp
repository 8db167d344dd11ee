#include "platform/printer_status.h"

namespace qvd {

namespace {
constexpr uint8_t ActiveLowLines = 0x48;  // nACK and nERROR
constexpr uint8_t StatusLines = 0xF8;     // the five lines of the port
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

}  // namespace qvd
