// The job printer: jobs gathered from the program's writes, made into
// documents, and handed to their sink by a worker thread in order.
#include "host/printer/printer_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/io_errors.h"

namespace qvd {

namespace {

namespace fs = std::filesystem;

// How often the end of the run looks again while it waits.
constexpr std::chrono::milliseconds ExitStep{100};
// How often a wait for keys looks in while a job is being handed over.
constexpr std::chrono::milliseconds HandOverCheck{500};

// A job on its way to the sink.
struct Handed {
  int number = 0;
  Document document;
  enum class State { Waiting, Sending, Taken, Refused } state = State::Waiting;
  std::string said;  // taken: what became of it; refused: why not
};

std::string PagesText(const Document& document) {
  if (document.pages > 0) {
    return std::to_string(document.pages) + (document.pages == 1 ? " page" : " pages");
  }
  return std::to_string(document.bytes.size()) + " bytes";
}

// Writes a kept document into the cache folder; its path, or empty with
// the reason in `error`.
std::string WriteKept(const Handed& job, std::string& error) {
  const fs::path folder = KeptJobsFolder();
  // The cache folder is the user's alone, whatever the umask: the index of
  // collections beside these jobs refuses a folder others may write to.
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  ::mkdir(folder.c_str(), 0700);
  const bool pdf = job.document.bytes.starts_with("%PDF-");
  std::string name = (folder / ("qvdmenu-job" + std::to_string(job.number) + "-XXXXXX")).string();
  name += pdf ? ".pdf" : ".prn";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) {
    error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
    return {};
  }
  const std::string& data = job.document.bytes;
  const bool whole = WriteWhole(fd, data);
  if (::close(fd) != 0 || !whole) {
    error = "cannot write " + name;
    ::unlink(name.c_str());
    return {};
  }
  return name;
}

}  // namespace

bool WriteWhole(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  return done == data.size();
}

// Shared by the printer and its worker, and kept alive by whichever ends
// last: a worker held up by a service that never answers outlives the
// printer, and goes when its try ends.
struct JobPrinter::Courier {
  std::unique_ptr<JobSink> sink;
  std::mutex mutex;
  std::condition_variable wake;     // the worker waits on it
  std::condition_variable settled;  // the printer waits on it
  std::deque<Handed> jobs;          // every job of the run, in order
  bool may_try = true;              // false after a refusal, until the retry is due
  bool stop = false;
  int refusals = 0;

  // The first job not taken, if it is waiting for a try.
  Handed* Next() {
    for (Handed& job : jobs) {
      if (job.state == Handed::State::Taken) continue;
      return job.state == Handed::State::Waiting ? &job : nullptr;
    }
    return nullptr;
  }
  bool Busy() const {
    for (const Handed& job : jobs) {
      if (job.state == Handed::State::Sending) return true;
    }
    return false;
  }
  // Lets the worker try again, the refused job first.
  void TryAgain() {
    may_try = true;
    for (Handed& job : jobs) {
      if (job.state == Handed::State::Refused) job.state = Handed::State::Waiting;
    }
    wake.notify_all();
  }
  const Handed* FirstNotTaken() const {
    for (const Handed& job : jobs) {
      if (job.state != Handed::State::Taken) return &job;
    }
    return nullptr;
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stop || (may_try && Next() != nullptr); });
      if (stop) return;
      Handed& job = *Next();
      job.state = Handed::State::Sending;
      const Document& document = job.document;  // not changed while sending
      lock.unlock();
      std::string said;
      const bool taken = sink->Send(document, said);
      lock.lock();
      job.said = std::move(said);
      job.state = taken ? Handed::State::Taken : Handed::State::Refused;
      if (!taken) {
        may_try = false;
        ++refusals;
      }
      settled.notify_all();
    }
  }
};

std::string KeptJobsFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return (fs::path(cache) / "qvdmenu").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".cache" / "qvdmenu")
      .string();
}

JobPrinter::JobPrinter(std::unique_ptr<JobSink> sink, const PrinterPortOptions& options)
    : sink_(sink.get()), options_(options), courier_(std::make_shared<Courier>()) {
  courier_->sink = std::move(sink);
}

JobPrinter::~JobPrinter() {
  Finish();
  {
    std::lock_guard lock(courier_->mutex);
    courier_->stop = true;
  }
  courier_->wake.notify_all();
}

JobPrinter::Clock::time_point JobPrinter::Now() const {
  return options_.clock ? options_.clock() : Clock::now();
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

// The next call is wanted when the open job's quiet spell ends, when a
// refused job's retry is due, and while a job is being handed over (the
// worker may be refused at any moment); otherwise not before the next key.
std::optional<JobPrinter::Clock::time_point> JobPrinter::Idle() {
  EndQuietJob();
  RetryWhenDue();
  std::optional<Clock::time_point> next;
  auto sooner = [&](Clock::time_point at) {
    if (!next || at < *next) next = at;
  };
  if (!job_.empty()) sooner(last_write_ + options_.job_quiet);
  if (retry_at_) sooner(*retry_at_);
  bool handing_over = false;
  {
    std::lock_guard lock(courier_->mutex);
    handing_over = courier_->Busy();
  }
  if (handing_over) sooner(Now() + HandOverCheck);
  return next;
}

void JobPrinter::EndQuietJob() {
  if (!job_.empty() && Now() - last_write_ >= options_.job_quiet) EndJob();
}

void JobPrinter::EndJob() {
  if (job_.empty()) return;
  const std::string job = std::move(job_);
  job_.clear();
  Handed handed;
  std::string error;
  if (!sink_->Prepare(job, handed.document, error)) {
    handed.number = ++jobs_ended_;
    report_.push_back("job " + std::to_string(handed.number) + " not printed: " + error);
    return;
  }
  if (handed.document.bytes.empty()) return;  // nothing was printed
  handed.number = ++jobs_ended_;
  if (!worker_started_) {
    worker_started_ = true;
    // The worker holds the courier, so it may end after the printer.
    std::thread([courier = courier_] { courier->Run(); }).detach();
  }
  {
    std::lock_guard lock(courier_->mutex);
    courier_->jobs.push_back(std::move(handed));
  }
  courier_->wake.notify_all();
}

void JobPrinter::RetryWhenDue() {
  std::lock_guard lock(courier_->mutex);
  if (courier_->may_try) return;
  if (!retry_at_) {
    retry_at_ = Now() + options_.retry_after;
  } else if (Now() >= *retry_at_) {
    retry_at_.reset();
    courier_->TryAgain();
  }
}

void JobPrinter::Settle() {
  std::unique_lock lock(courier_->mutex);
  courier_->settled.wait(lock, [this] {
    return (courier_->Next() == nullptr || !courier_->may_try) && !courier_->Busy();
  });
}

void JobPrinter::Finish() {
  EndJob();
  if (finished_) return;
  finished_ = true;
  std::unique_lock lock(courier_->mutex);
  if (courier_->jobs.empty()) return;
  // One more try for a job refused before, then as long as the exit wait
  // allows while the service takes the jobs one by one.
  const int refusals = courier_->refusals;
  courier_->TryAgain();
  const Clock::time_point deadline = Now() + options_.exit_wait;
  int told = 0;
  for (;;) {
    const Handed* first = courier_->FirstNotTaken();
    if (first == nullptr || courier_->refusals > refusals) break;
    const Clock::time_point now = Now();
    if (now >= deadline) break;
    if (options_.say && first->number != told) {
      told = first->number;
      options_.say("waiting up to " + std::to_string(options_.exit_wait.count() / 1000) +
                   " s for job " + std::to_string(told) + " (" + PagesText(first->document) +
                   ") to be handed over");
    }
    const auto step =
        std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), ExitStep);
    if (options_.exit_pause) {
      lock.unlock();
      options_.exit_pause(step);
      lock.lock();
    } else {
      courier_->settled.wait_for(lock, step);
    }
  }
  // No try starts after this; one under way is left to end by itself.
  courier_->stop = true;
  courier_->wake.notify_all();
  KeepUndelivered();
}

// Called with the courier locked, once no try will start again.
void JobPrinter::KeepUndelivered() {
  for (Handed& job : courier_->jobs) {
    std::string line = "job " + std::to_string(job.number) + ": " + PagesText(job.document);
    if (job.state == Handed::State::Taken) {
      report_.push_back(line + " " + job.said);
      continue;
    }
    // The last reason it was refused for, else why it was never taken.
    std::string why = job.said;
    if (why.empty()) {
      why = &job == courier_->FirstNotTaken() ? "it was not taken in time"
                                              : "an earlier job was not delivered";
    }
    std::string error;
    const std::string kept = WriteKept(job, error);
    line += " not delivered (" + why + "); ";
    line += kept.empty() ? "it could not be kept: " + error : "kept in " + kept;
    report_.push_back(line);
  }
}

std::vector<std::string> JobPrinter::Report() const { return report_; }

}  // namespace qvd
