#include "platform/printer_port.h"

#include "common/io_errors.h"

namespace qvd {

namespace {

// No printer attached: the BIOS reads B8h, and nothing can be written.
class NoPrinter : public PrinterPort {
 public:
  uint8_t Status() override { return 0xB8; }
  int Write(const uint8_t*, std::size_t) override { return RtDeviceWriteFault; }
};

}  // namespace

std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string&) {
  return std::make_unique<NoPrinter>();
}

}  // namespace qvd
