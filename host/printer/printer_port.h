// The host's LPT1: where the bytes the program prints go, and the printer
// status that INT 17h reports for it.
//
// A destination is one of:
// - a character device (/dev/lp0, /dev/usb/lp0, a serial line, /dev/null):
//   bytes are written raw. The parallel and USB printer drivers give the
//   printer's own status; any other device is ready while it is open.
// - pdf:PATH: a virtual dot-matrix printer that draws the pages into PDF
//   files. PATH a folder (one that exists, or a name ending in /): each job
//   is a new file there, named by its time; any other PATH: one file that
//   holds every page of the run, rewritten whole after each job; no PATH:
//   the current folder. Ready while the folder can be written, or could be
//   made directly in one that can; it is made when a job is written.
// - cups, cups:QUEUE: a print service queue (the default one: LPDEST, then
//   PRINTER, then the service's default), sent each job as a PDF of its
//   pages; cups-raw:QUEUE sends the bytes unchanged. The status comes from
//   the queue's state.
// - any other path: a print-to-file printer. Bytes are appended exactly as
//   sent; it is ready while the file can be opened for writing (or made:
//   the first byte printed makes it).
// - none: the first of /dev/lp0 and /dev/usb/lp0 that opens, else the print
//   service's default queue; with none of them the status is B8h.
// A job, for the PDF and print service printers, ends when nothing has been
// sent for a few seconds, or when the program ends; it is handed over
// outside the key loop, and the end of the run waits for it a bounded time.
// A destination that cannot be opened reads B8h until it can; nothing fails
// at start-up. Nothing waits for ever either: a write that makes no progress
// for the stall limit fails.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/printer/printer_page.h"
#include "host/printer/printer_stall.h"

namespace qvd {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The INT 17h status byte: 90h is ready.
  virtual uint8_t Status() = 0;
  // Passes the bytes on at once (a PDF or print service printer keeps them
  // for its job, and never fails). Returns 0 or the runtime's error code:
  // 101 for a file, 160 for a device.
  virtual int Write(const uint8_t* bytes, std::size_t count) = 0;
  // Called while the program waits for a key (at least twice a second) and
  // once more at exit, so a port can end a print job after a quiet spell.
  virtual void Idle() {}
  // Called once when the program ends; a port finishes its open job and
  // waits at most the exit wait for the jobs still being handed over.
  virtual void Finish() {}
  // Waits until every ended job has been handed over or has failed its try
  // (for tests: the hand-over runs beside the program).
  virtual void Settle() {}
  // What the user learns once the run is over: a line for each job (where
  // it went, or that it was not delivered and where it is kept), and why
  // nothing could print when there was no printer at all.
  virtual std::vector<std::string> Report() const { return {}; }
  // Why the printer cannot print, for the user, when it is for a reason of
  // this host (a missing font, a failed job); empty otherwise.
  virtual std::string Problem() const { return {}; }

  // Asked now and then while a write waits for a stalled printer; true ends
  // that write at once as failed. A write never drops bytes for a key: the
  // terminal machine reads the keyboard here, keeping the keys for later,
  // and answers true only for an ending signal.
  std::function<bool()> give_up_stalled_write;
  // Tells the user, after the terminal has been given back, which job the
  // end of the run is waiting for.
  std::function<void(const std::string&)> say;
};

// The end of the run's wait for the print service, stated in --help.
constexpr int ExitWaitSeconds = 10;

struct PrinterPortOptions {
  // How long a write may wait for a printer that takes nothing (busy, or a
  // pipe nobody reads) before it fails.
  std::chrono::milliseconds stall_limit{PrinterStallLimit};
  // How often a stalled write asks whether to give up.
  std::chrono::milliseconds stall_check{100};
  // The devices tried, in order, when no destination is given.
  std::vector<std::string> default_devices{"/dev/lp0", "/dev/usb/lp0"};
  // A job ends when nothing has been sent for this long.
  std::chrono::milliseconds job_quiet{3000};
  // The clock that times the quiet, the retries and the exit wait; the
  // steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> clock;
  // A job the sink did not take is tried again after this long.
  std::chrono::milliseconds retry_after{5000};
  // How long the end of the run waits for jobs still being handed over.
  std::chrono::milliseconds exit_wait{ExitWaitSeconds * 1000};
  // One step of that wait, at most the time given: when empty, a wait for
  // the hand-over to move on. Tests move their clock here instead.
  std::function<void(std::chrono::milliseconds)> exit_pause;
  // The sheet of the PDF pages; from the locale when not given.
  std::optional<Paper> paper;
  // The print service: a host name, host:port or a socket path; empty for
  // the client's own setting (CUPS_SERVER, client.conf).
  std::string print_server;
  // How long a question to the print service may take; no answer by then
  // reads as no printer.
  std::chrono::milliseconds print_service_timeout{1000};
};

// The printer for a --printer destination; an empty one picks the default.
std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination);
std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination,
                                             const PrinterPortOptions& options);

}  // namespace qvd
