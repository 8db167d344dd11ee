// The settings of the host's printers: stall, job and exit timing, the
// default devices, the paper, the print service.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/printer/printer_module_abi.h"
#include "host/printer/printer_page.h"
#include "host/printer/printer_stall.h"

namespace qvd {

// The end of the run's wait for the print service, stated in --help.
constexpr int ExitWaitSeconds = 10;

// Gives the print module's table, or null with the reason in `error`.
using PrintModuleGetter = std::function<const QvdPrintModule*(std::string& error)>;

struct PrinterPortOptions {
  // The print module's table, for the PDF and print service printers: the
  // program passes the loaded module's (host/module), the tests the linked
  // one's. Asked once for each such printer, when it is first used; empty,
  // those printers are off, with the reason as their problem.
  PrintModuleGetter print_module;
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
  // Asked now and then while a write waits for a stalled printer; true ends
  // that write at once as failed. A write never drops bytes for a key: the
  // terminal machine reads the keyboard here, keeping the keys for later,
  // and answers true only for an ending signal.
  std::function<bool()> give_up_stalled_write;
  // Tells the user, after the terminal has been given back, which job the
  // end of the run is waiting for.
  std::function<void(const std::string&)> say;
};

}  // namespace qvd
