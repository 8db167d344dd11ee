// Printers that take whole jobs: what the program sends is gathered, and a
// job ends when nothing more has come for a quiet spell, or when the
// program ends. Then the job goes to its sink (a PDF file, a print queue).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/printer/printer_options.h"
#include "host/printer/printer_port.h"

namespace qvd {

class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual uint8_t Status() = 0;
  // Takes a finished job: the bytes as the program sent them.
  virtual void Deliver(const std::string& job) = 0;
  virtual std::string Problem() const { return {}; }
};

class JobPrinter final : public PrinterPort {
 public:
  using Clock = std::chrono::steady_clock;

  JobPrinter(std::unique_ptr<JobSink> sink, const PrinterPortOptions& options);
  ~JobPrinter() override;

  uint8_t Status() override;
  // Never fails: the bytes wait in the job.
  int Write(const uint8_t* bytes, std::size_t count) override;
  void Idle() override;
  void Finish() override;
  std::string Problem() const override { return sink_->Problem(); }

 private:
  Clock::time_point Now() const;
  // Ends the open job if the quiet spell has passed.
  void EndQuietJob();
  void EndJob();

  std::unique_ptr<JobSink> sink_;
  std::chrono::milliseconds quiet_;
  std::function<Clock::time_point()> clock_;
  std::string job_;
  Clock::time_point last_write_{};
};

}  // namespace qvd

namespace qvd {

// PDF files at PATH: a folder (one that exists, or a name ending in /) gets
// a new file for each job; any other name is one file of all the run's
// pages, rewritten whole after each job.
std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options);

// A print service queue, an empty name for the default destination. Each
// job goes as a PDF of its pages, or with `raw` as the bytes sent.
std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options);

}  // namespace qvd
