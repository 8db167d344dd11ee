// The printers that take the bytes as they come: a character device (a
// parallel or USB printer, or any other device) and a print-to-file printer.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/printer/printer_options.h"
#include "host/printer/printer_port.h"

namespace qvd {

// A printer device, opened non-blocking so a busy printer makes a write
// come back instead of the driver retrying it without end. It uses the
// first of its paths that is a character device and opens, trying again at
// each status query while none is open.
class DevicePrinter : public PrinterPort {
 public:
  DevicePrinter(std::vector<std::string> paths, const PrinterPortOptions& options);
  ~DevicePrinter() override;

  uint8_t Status() override;
  int Write(const uint8_t* bytes, std::size_t count) override;
  // Whether one of the paths is open as a device now.
  bool IsOpen() const { return fd_ >= 0; }
  // Tries the paths again if none is open.
  bool Open();

 private:
  enum class Kind { Parallel, Usb, Raw };
  static Kind KindOf(dev_t device);

  std::vector<std::string> paths_;
  PrinterPortOptions options_;
  int fd_ = -1;
  Kind kind_ = Kind::Raw;
};

// Printing to a file. The file is opened afresh at every status query (and
// not before the first), so the printer is ready exactly while the path can
// be opened for writing, and the bytes go to the file the path names now. A
// missing file is ready while its folder can be written; the status query
// makes nothing, the first byte printed makes the file.
// Non-blocking, so a named pipe with no reader reads as not ready rather
// than hanging the open.
class FilePrinter : public PrinterPort {
 public:
  FilePrinter(std::string path, const PrinterPortOptions& options);
  ~FilePrinter() override;

  uint8_t Status() override;
  int Write(const uint8_t* bytes, std::size_t count) override;

 private:
  // Opens the path afresh, making the file with `create`; errno says why not.
  bool Reopen(bool create);

  std::string path_;
  PrinterPortOptions options_;
  int fd_ = -1;
};

// A character or block device, or a missing path under /dev, which is never
// made into a file.
bool IsDevicePath(const std::string& path);

}  // namespace qvd
