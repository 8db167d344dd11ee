// The printer for a --printer destination: the destination parsed, the printer made.
#include "host/printer/printer_factory.h"

#include "host/printer/printer_device.h"
#include "host/printer/printer_job.h"
#include "host/printer/printer_module_client.h"
#include "host/printer/printer_status.h"

namespace qvd {

namespace {

// LPT1 with no destination given: the first printer device that opens, and
// while there is none, the print service's default queue.
class DefaultPrinter final : public PrinterPort {
 public:
  explicit DefaultPrinter(const PrinterPortOptions& options)
      : device_(options.default_devices, options),
        queue_(PrintQueueSink("", false, options), options) {}

  uint8_t Status() override {
    if (device_.Open()) {
      use_queue_ = false;
      nothing_there_ = false;
      return device_.Status();
    }
    const uint8_t status = queue_.Status();
    use_queue_ = status == BiosPrinterReady;
    nothing_there_ = status == BiosNoPrinter;
    return status;
  }

  // Goes where the last ready status came from; with neither, the device
  // write fails.
  int Write(const uint8_t* bytes, std::size_t count) override {
    if (use_queue_ && !device_.IsOpen()) return queue_.Write(bytes, count);
    return device_.Write(bytes, count);
  }

  std::optional<std::chrono::steady_clock::time_point> Idle() override { return queue_.Idle(); }
  void Finish() override { queue_.Finish(); }
  std::string Problem() const override { return queue_.Problem(); }

  // The jobs, and when the program last wanted to print and found no
  // printer of any kind, how to print anyway.
  std::vector<std::string> Report() const override {
    std::vector<std::string> lines = queue_.Report();
    if (nothing_there_ && queue_.Problem().empty()) {
      lines.push_back(
          "nothing could be printed: no printer device and no print service queue; "
          "to print to PDF files, use --printer pdf:DIR/");
    }
    return lines;
  }

 private:
  DevicePrinter device_;
  JobPrinter queue_;
  bool use_queue_ = false;
  bool nothing_there_ = false;  // the last status found no device and no queue
};

}  // namespace

std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination) {
  return OpenPrinterPort(destination, PrinterPortOptions{});
}

std::unique_ptr<PrinterPort> OpenPrinterPort(const std::string& destination,
                                             const PrinterPortOptions& options) {
  if (destination.empty()) return std::make_unique<DefaultPrinter>(options);
  if (destination.starts_with("pdf:")) {
    return std::make_unique<JobPrinter>(PdfFileSink(destination.substr(4), options), options);
  }
  for (const bool raw : {false, true}) {
    const std::string scheme = raw ? "cups-raw" : "cups";
    if (destination == scheme || destination.starts_with(scheme + ":")) {
      const std::string queue = destination.substr(std::min(destination.size(), scheme.size() + 1));
      return std::make_unique<JobPrinter>(PrintQueueSink(queue, raw, options), options);
    }
  }
  if (IsDevicePath(destination)) {
    return std::make_unique<DevicePrinter>(std::vector<std::string>{destination}, options);
  }
  return std::make_unique<FilePrinter>(destination, options);
}

}  // namespace qvd
