// The INT 17h printer status byte, and how it is made from the status the
// Linux printer drivers report.
#pragma once

#include <cstdint>

namespace qvd {

// Bits of the BIOS printer status.
constexpr uint8_t BiosNotBusy = 0x80;
constexpr uint8_t BiosAcknowledge = 0x40;
constexpr uint8_t BiosPaperOut = 0x20;
constexpr uint8_t BiosSelected = 0x10;
constexpr uint8_t BiosIoError = 0x08;

constexpr uint8_t BiosPrinterReady = BiosNotBusy | BiosSelected;                        // 90h
constexpr uint8_t BiosNoPrinter = BiosNotBusy | BiosPaperOut | BiosSelected | BiosIoError;  // B8h

// The parallel port's status register as the lp driver's LPGETSTATUS gives
// it: 80h BUSY (inverted by the port, so set means not busy), 40h nACK and
// 08h nERROR (both active low), 20h paper out, 10h selected; the low three
// bits are not lines. The BIOS reports the register with nACK and nERROR
// turned active high and the low bits clear: a ready printer, D8h, reads 90h.
uint8_t BiosStatusFromParallel(uint8_t status_register);

// The USB printer's GET_PORT_STATUS byte as the usblp driver's LPGETSTATUS
// gives it: 20h paper empty, 10h selected, 08h not error, the same places as
// on the parallel port; it has no busy or acknowledge line. The driver queues
// what it is given, so the printer counts as not busy: a ready printer, 18h,
// reads 90h.
uint8_t BiosStatusFromUsb(uint8_t port_status);

}  // namespace qvd
