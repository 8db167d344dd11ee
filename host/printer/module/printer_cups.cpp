// Printing through the system's print service (CUPS). Every question to the
// service goes over a connection of our own with a bounded wait, so a
// service that is stopped or stuck costs the menu a second at most.
#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/printer/printer_job.h"
#include "host/printer/module/printer_services.h"
#include "host/printer/module/printer_pdf.h"
#include "host/printer/printer_status.h"

namespace qvd {

namespace {

constexpr char JobName[] = "qvdmenu";
constexpr std::size_t SendChunk = 64 * 1024;
// A wait while handing a job over may take longer than a question.
constexpr int SendTimeoutFactor = 5;

using Clock = std::chrono::steady_clock;
// How often a wait for the service looks at the clock.
constexpr std::chrono::milliseconds WaitStep{50};

// A connection to the print service. A question (`Bound::Total`) has the
// timeout for everything, connecting included: the service may make an
// operation wait more than once. Handing over a job (`Bound::EachWait`)
// may take longer in all, but no wait for the service more than that.
class Connection {
 public:
  enum class Bound { Total, EachWait };

  Connection(const std::string& server, std::chrono::milliseconds timeout, Bound bound)
      : deadline_(Clock::now() + timeout) {
    std::string host = server.empty() ? cupsServer() : server;
    int port = ippPort();
    // host:port, unless the host is a socket path or an IPv6 address.
    const auto colon = host.rfind(':');
    if (!host.starts_with('/') && colon != std::string::npos && host.find(':') == colon) {
      port = std::atoi(host.c_str() + colon + 1);
      host.resize(colon);
    }
    const int ms = static_cast<int>(timeout.count());
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
    if (http_ == nullptr) return;
    if (bound == Bound::Total) {
      httpSetTimeout(http_, std::chrono::duration<double>(WaitStep).count(), BeforeDeadline, this);
    } else {
      httpSetTimeout(http_, ms / 1000.0, GiveUp, nullptr);
    }
  }
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* get() const { return http_; }

 private:
  // Answers a wait that timed out: 1 to wait on, 0 to give up.
  static int BeforeDeadline(http_t*, void* self) {
    return Clock::now() < static_cast<Connection*>(self)->deadline_ ? 1 : 0;
  }
  static int GiveUp(http_t*, void*) { return 0; }

  Clock::time_point deadline_;
  http_t* http_ = nullptr;
};

// Puts a question to the service and returns its answer, or null. The
// request is posted without asking for a 100-continue first, for which
// libcups would wait a second whatever the connection's timeout.
ipp_t* Ask(http_t* http, ipp_t* request) {
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, ippLength(request));
  ipp_state_t state = IPP_STATE_IDLE;
  if (httpPost(http, "/") == 0) {
    while ((state = ippWrite(http, request)) != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
    }
  }
  ippDelete(request);
  if (state != IPP_STATE_DATA) return nullptr;
  return cupsGetResponse(http, "/");
}

// The service's default destination, or empty. Once the service has
// answered, libcups looks for a default of the user's own first.
std::string AskServiceDefault(http_t* http) {
  ipp_t* response = Ask(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
  if (response == nullptr) return {};
  ippDelete(response);
  const char* name = cupsGetDefault2(http);
  return name != nullptr ? name : "";
}

// The queue `cups` alone means, as lp finds it: LPDEST, then PRINTER
// (unless it is the placeholder "lp"), then the user's or the service's
// default. An instance ("queue/instance") prints on its queue.
std::string ResolveQueue(http_t* http, const std::string& queue) {
  std::string name = queue;
  if (name.empty()) {
    const char* lpdest = std::getenv("LPDEST");
    const char* printer = std::getenv("PRINTER");
    if (lpdest != nullptr && *lpdest != '\0') {
      name = lpdest;
    } else if (printer != nullptr && *printer != '\0' && std::strcmp(printer, "lp") != 0) {
      name = printer;
    } else {
      name = AskServiceDefault(http);
    }
  }
  return name.substr(0, name.find('/'));
}

QueueState AskQueueState(http_t* http, const std::string& name) {
  QueueState queue;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                       "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                wanted);
  ipp_t* response = Ask(http, request);
  if (response == nullptr) return queue;
  queue.answered = true;
  queue.found = ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
    queue.state = ippGetInteger(a, 0);
  }
  if (ipp_attribute_t* a =
          ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    queue.accepting = ippGetBoolean(a, 0) != 0;
  }
  if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      queue.reasons.emplace_back(ippGetString(a, i, nullptr));
    }
  }
  ippDelete(response);
  return queue;
}

// Sends one job of one document; false with the service's reason.
bool SendJob(http_t* http, const std::string& name, const std::string& data, const char* format,
             std::string& error) {
  const int id = cupsCreateJob(http, name.c_str(), JobName, 0, nullptr);
  if (id <= 0) {
    error = std::string("the print service took no job: ") + cupsLastErrorString();
    return false;
  }
  bool ok = cupsStartDocument(http, name.c_str(), id, JobName, format, 1) == HTTP_STATUS_CONTINUE;
  for (std::size_t done = 0; ok && done < data.size(); done += SendChunk) {
    const std::size_t size = std::min(SendChunk, data.size() - done);
    ok = cupsWriteRequestData(http, data.data() + done, size) == HTTP_STATUS_CONTINUE;
  }
  // Finishing reads the service's answer, even after a failed write.
  ok = cupsFinishDocument(http, name.c_str()) == IPP_STATUS_OK && ok;
  if (!ok) {
    error = std::string("the print service lost the job: ") + cupsLastErrorString();
    cupsCancelJob2(http, name.c_str(), id, 0);
  }
  return ok;
}

class PrintQueue final : public JobSink {
 public:
  PrintQueue(std::string queue, bool raw, const PrinterPortOptions& options)
      : queue_(std::move(queue)),
        server_(options.print_server),
        timeout_(options.print_service_timeout) {
    if (!raw) printer_.emplace(options.paper ? *options.paper : PaperFromLocale());
  }

  uint8_t Status() override {
    if (printer_ && !printer_->Problem().empty()) return BiosNoPrinter;
    const Connection service(server_, timeout_, Connection::Bound::Total);
    if (service.get() == nullptr) return BiosNoPrinter;
    const std::string name = ResolveQueue(service.get(), queue_);
    if (name.empty()) return BiosNoPrinter;
    return BiosStatusFromQueue(AskQueueState(service.get(), name));
  }

  void Deliver(const std::string& job) override {
    std::string document = job;
    if (printer_) {
      const std::vector<PrintedPage> pages = printer_->Print(job);
      if (pages.empty()) return;
      if (!printer_->Render(pages, document, problem_)) return;
    }
    const Connection service(server_, timeout_ * SendTimeoutFactor, Connection::Bound::EachWait);
    const std::string name = service.get() ? ResolveQueue(service.get(), queue_) : std::string();
    if (name.empty()) {
      problem_ = "no print service or queue took the job";
      return;
    }
    problem_.clear();
    SendJob(service.get(), name, document, printer_ ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW, problem_);
  }

  std::string Problem() const override {
    if (printer_ && !printer_->Problem().empty()) return printer_->Problem();
    return problem_;
  }

 private:
  std::string queue_;
  std::string server_;
  std::chrono::milliseconds timeout_;
  std::optional<VirtualPrinter> printer_;
  std::string problem_;
};

}  // namespace

std::unique_ptr<JobSink> MakePrintQueueSink(const std::string& queue, bool raw,
                                            const PrinterPortOptions& options) {
  return std::make_unique<PrintQueue>(queue, raw, options);
}

}  // namespace qvd
