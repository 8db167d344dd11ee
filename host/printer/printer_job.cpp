// Printers that take whole jobs: the bytes gathered until a quiet spell.
#include "host/printer/printer_job.h"

#include "common/io_errors.h"

namespace qvd {

JobPrinter::JobPrinter(std::unique_ptr<JobSink> sink, const PrinterPortOptions& options)
    : sink_(std::move(sink)), quiet_(options.job_quiet), clock_(options.clock) {}

JobPrinter::~JobPrinter() { Finish(); }

JobPrinter::Clock::time_point JobPrinter::Now() const {
  return clock_ ? clock_() : Clock::now();
}

uint8_t JobPrinter::Status() {
  EndQuietJob();
  return sink_->Status();
}

int JobPrinter::Write(const uint8_t* bytes, std::size_t count) {
  if (count == 0) return IoOk;
  // A write after a quiet spell starts a new job even if no idle call came
  // between.
  EndQuietJob();
  job_.append(reinterpret_cast<const char*>(bytes), count);
  last_write_ = Now();
  return IoOk;
}

void JobPrinter::Idle() { EndQuietJob(); }

void JobPrinter::Finish() { EndJob(); }

void JobPrinter::EndQuietJob() {
  if (!job_.empty() && Now() - last_write_ >= quiet_) EndJob();
}

void JobPrinter::EndJob() {
  if (job_.empty()) return;
  const std::string job = std::move(job_);
  job_.clear();
  sink_->Deliver(job);
}

}  // namespace qvd
