// The host's LPT1: where the bytes the program prints go, and the printer
// status that INT 17h reports for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qvd {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The INT 17h status byte: 90h is ready.
  virtual uint8_t Status() = 0;
  // Passes the bytes on at once. Returns 0 or the runtime's error code.
  virtual int Write(const uint8_t* bytes, std::size_t count) = 0;
};

// The printer for a --printer destination; an empty one picks the default.
std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination);

}  // namespace qvd
