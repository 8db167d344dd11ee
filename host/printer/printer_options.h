// The settings of the host's printers: stall and job timing, the default
// devices, the paper, the print service.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/printer/printer_page.h"

namespace qvd {

struct PrinterPortOptions {
  // How long a write may wait for a printer that takes nothing (busy, or a
  // pipe nobody reads) before it fails.
  std::chrono::milliseconds stall_limit{20000};
  // How often a stalled write asks whether a key is waiting.
  std::chrono::milliseconds key_check{100};
  // The devices tried, in order, when no destination is given.
  std::vector<std::string> default_devices{"/dev/lp0", "/dev/usb/lp0"};
  // A job ends when nothing has been sent for this long.
  std::chrono::milliseconds job_quiet{3000};
  // The clock that times the quiet; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> clock;
  // The sheet of the PDF pages; from the locale when not given.
  std::optional<Paper> paper;
  // The print service: a host name, host:port or a socket path; empty for
  // the client's own setting (CUPS_SERVER, client.conf).
  std::string print_server;
  // How long a question to the print service may take; no answer by then
  // reads as no printer.
  std::chrono::milliseconds print_service_timeout{1000};
};

}  // namespace qvd
