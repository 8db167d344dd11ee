// The printer for a --printer destination.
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
//   Never ready on the kernel's file systems (/dev, /proc, /sys).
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

#include <memory>
#include <string>

#include "host/printer/printer_options.h"
#include "host/printer/printer_port.h"

namespace qvd {

// The printer for a --printer destination; an empty one picks the default.
std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination);
std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination,
                                             const PrinterPortOptions& options);

}  // namespace qvd
