// The INT 17h printer status byte, and how it is made from the status the
// Linux printer drivers report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvd {

// Bits of the BIOS printer status.
constexpr uint8_t BiosNotBusy = 0x80;
constexpr uint8_t BiosAcknowledge = 0x40;
constexpr uint8_t BiosPaperOut = 0x20;
constexpr uint8_t BiosSelected = 0x10;
constexpr uint8_t BiosIoError = 0x08;

constexpr uint8_t BiosPrinterReady = BiosNotBusy | BiosSelected;                            // 90h
constexpr uint8_t BiosNoPrinter = BiosNotBusy | BiosPaperOut | BiosSelected | BiosIoError;  // B8h
constexpr uint8_t BiosOffLine = BiosNotBusy;                                                // 80h
constexpr uint8_t BiosNoPaper = BiosNotBusy | BiosPaperOut;                                 // A0h
constexpr uint8_t BiosPrinterError = BiosNotBusy | BiosIoError;                             // 88h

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

// What a print service tells about a queue.
struct QueueState {
  bool answered = false;             // the service answered in time
  bool found = false;                // and it has the queue
  int state = 0;                     // printer-state: 3 idle, 4 processing, 5 stopped
  bool accepting = false;            // printer-is-accepting-jobs
  std::vector<std::string> reasons;  // printer-state-reasons
};

// The INT 17h status of a print queue:
//   no answer, or no such queue           B8h  no printer
//   a paper reason (media-empty, media-needed, media-jam, any suffix)
//                                         A0h  out of paper
//   stopped, or not accepting jobs        80h  off line
//   any other reason ending in -error     88h  I/O error
//   otherwise (idle or processing)        90h  ready
uint8_t BiosStatusFromQueue(const QueueState& queue);

}  // namespace qvd
