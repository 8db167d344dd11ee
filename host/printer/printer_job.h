// Printers that take whole jobs: what the program sends is gathered, and a
// job ends when nothing more has come for a quiet spell, or when the
// program ends. Then the job is made into a document for its sink (a PDF
// file, a print queue) and handed over by a worker thread, so the key loop
// never waits on the sink. A job the sink does not take stays first in line
// and is tried again; at the end of the run the program waits a bounded
// time, and keeps what is still not taken in the user's cache folder.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/printer/printer_options.h"
#include "host/printer/printer_port.h"

namespace qvd {

// Writes the whole of `data` to the file `fd`, again after an interrupted
// write; false when a write fails or takes nothing (errno says why).
bool WriteWhole(int fd, const std::string& data);

// A finished job made ready for its destination.
struct Document {
  std::string bytes;        // the PDF, or the raw bytes; empty: nothing printed
  int pages = 0;            // 0 when not known (raw bytes)
  std::string destination;  // the queue it goes to; empty for a PDF file
  std::string attributes;   // job attributes, "name=value" separated by spaces
};

class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual uint8_t Status() = 0;
  // Why the sink cannot print for a reason of this host (no font, no
  // module); empty otherwise.
  virtual std::string Problem() const { return {}; }
  // Why the last status found nothing to print on, for a reason of the print
  // service: "cups:NOPE: no such queue"; empty otherwise.
  virtual std::string Unready() const { return {}; }
  // Makes a job's bytes into a document, without waiting on any service;
  // false with the reason in `error`.
  virtual bool Prepare(const std::string& job, Document& document, std::string& error) = 0;
  // Hands a document over; true with what became of it in `said` ("written
  // to FILE", "sent to Q, request id is Q-12"), false with the reason. Runs
  // on the worker thread, beside calls of the others.
  virtual bool Send(const Document& document, std::string& said) = 0;
};

class JobPrinter final : public PrinterPort {
 public:
  using Clock = std::chrono::steady_clock;

  JobPrinter(std::unique_ptr<JobSink> sink, const PrinterPortOptions& options);
  ~JobPrinter() override;

  uint8_t Status() override;
  // Never fails: the bytes wait in the job.
  int Write(const uint8_t* bytes, std::size_t count) override;
  std::optional<Clock::time_point> Idle() override;
  void Finish() override;
  // Waits until every ended job has been handed over or has failed its try
  // (for tests: the hand-over runs beside the program).
  void Settle();
  std::string Problem() const override { return sink_->Problem(); }
  std::string Unready() const override { return sink_->Unready(); }
  std::vector<std::string> Report() const override;

  struct Courier;  // what the worker shares with the printer

 private:
  Clock::time_point Now() const;
  // Ends the open job if the quiet spell has passed.
  void EndQuietJob();
  void EndJob();
  // Lets the worker try the first job not taken again once its time has come.
  void RetryWhenDue();
  // Puts the documents of the jobs not taken in the cache folder.
  void KeepUndelivered();

  JobSink* sink_;
  PrinterPortOptions options_;
  std::string job_;
  Clock::time_point last_write_{};
  int jobs_ended_ = 0;
  bool worker_started_ = false;
  bool finished_ = false;
  std::shared_ptr<Courier> courier_;
  std::optional<Clock::time_point> retry_at_;
  std::vector<std::string> report_;
};

// The folder that keeps the documents of jobs that could not be handed
// over: $XDG_CACHE_HOME/qvdmenu, else ~/.cache/qvdmenu.
std::string KeptJobsFolder();

}  // namespace qvd
