// Printing through the system's print service (CUPS). Every question to the
// service goes over a connection of our own with a bounded wait, so a
// service that is stopped or stuck costs the menu a second at most; a job
// goes as our own Print-Job request, with the sheet it was laid out on, from
// the job printer's worker thread.
#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/printer/module/printer_pdf.h"
#include "host/printer/module/printer_services.h"
#include "host/printer/printer_job.h"
#include "host/printer/printer_media.h"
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
    address_ = host.starts_with('/') ? host : host + ":" + std::to_string(port);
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
  // Where the service was looked for: a socket path, or host:port.
  const std::string& address() const { return address_; }

 private:
  // Answers a wait that timed out: 1 to wait on, 0 to give up.
  static int BeforeDeadline(http_t*, void* self) {
    return Clock::now() < static_cast<Connection*>(self)->deadline_ ? 1 : 0;
  }
  static int GiveUp(http_t*, void*) { return 0; }

  Clock::time_point deadline_;
  std::string address_;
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

// The queue `cups` alone means, as lp finds it: LPDEST, then PRINTER, then
// the user's lpoptions (~/.cups/lpoptions, then the system's), then the
// service's default. An instance ("queue/instance") prints on its queue.
// The service is asked first over our bounded connection; libcups' own
// look-up then runs on a service known to answer. Empty when there is no
// default queue, nothing when the service did not answer.
std::optional<std::string> ResolveQueue(http_t* http, const std::string& queue) {
  if (!queue.empty()) return queue.substr(0, queue.find('/'));
  ipp_t* response = Ask(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
  if (response == nullptr) return std::nullopt;
  ippDelete(response);
  cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
  if (dest == nullptr) return std::string();
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

int IntegerIn(ipp_t* collection, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return a != nullptr ? ippGetInteger(a, 0) : 0;
}

int Largest(ipp_t* response, const char* name) {
  int largest = 0;
  if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_INTEGER)) {
    for (int i = 0; i < ippGetCount(a); ++i) largest = std::max(largest, ippGetInteger(a, i));
  }
  return largest;
}

QueueMedia MediaOf(ipp_t* response) {
  QueueMedia media;
  if (ipp_attribute_t* a = ippFindAttribute(response, "media-default", IPP_TAG_ZERO)) {
    if (const char* name = ippGetString(a, 0, nullptr)) media.default_media = name;
  }
  if (ipp_attribute_t* a = ippFindAttribute(response, "media-supported", IPP_TAG_ZERO)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      if (const char* name = ippGetString(a, i, nullptr)) media.supported.emplace_back(name);
    }
  }
  if (ipp_attribute_t* a =
          ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION)) {
    for (int i = 0; i < ippGetCount(a); ++i) {
      ipp_t* col = ippGetCollection(a, i);
      ipp_attribute_t* size_attr = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
      if (size_attr == nullptr) continue;
      ipp_t* size = ippGetCollection(size_attr, 0);
      media.sizes.push_back({IntegerIn(size, "x-dimension"), IntegerIn(size, "y-dimension"),
                             IntegerIn(col, "media-top-margin"),
                             IntegerIn(col, "media-left-margin")});
    }
  }
  media.top_margin = Largest(response, "media-top-margin-supported");
  media.left_margin = Largest(response, "media-left-margin-supported");
  return media;
}

std::string QueueUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  return uri;
}

// The queue's state, and what it says about its paper in `media`.
QueueState AskQueueState(http_t* http, const std::string& name, QueueMedia& media) {
  QueueState queue;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               QueueUri(name).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const wanted[] = {"printer-state",
                                       "printer-state-reasons",
                                       "printer-is-accepting-jobs",
                                       "media-default",
                                       "media-supported",
                                       "media-col-database",
                                       "media-top-margin-supported",
                                       "media-left-margin-supported"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(wanted)), nullptr, wanted);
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
  media = MediaOf(response);
  ippDelete(response);
  return queue;
}

// Sends one document as a Print-Job request of our own, posted like the
// questions (no wait for a 100-continue); true with the request id in
// `said`, false with the service's reason.
bool SendJob(http_t* http, const std::string& name, const Document& document, const char* format,
             std::string& said) {
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               QueueUri(name).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, JobName);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(document.attributes.c_str(), 0, &options);
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cupsFreeOptions(count, options);

  const std::string resource = "/printers/" + name;
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, ippLength(request) + document.bytes.size());
  ipp_state_t state = IPP_STATE_IDLE;
  if (httpPost(http, resource.c_str()) == 0) {
    while ((state = ippWrite(http, request)) != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
    }
  }
  ippDelete(request);
  bool ok = state == IPP_STATE_DATA;
  for (std::size_t done = 0; ok && done < document.bytes.size(); done += SendChunk) {
    const std::size_t size = std::min(SendChunk, document.bytes.size() - done);
    ok = httpWrite2(http, document.bytes.data() + done, size) == static_cast<ssize_t>(size);
  }
  ipp_t* response = ok ? cupsGetResponse(http, resource.c_str()) : nullptr;
  if (response == nullptr) {
    said = "the print service did not answer";
    return false;
  }
  const ipp_status_t status = ippGetStatusCode(response);
  ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  ok = status <= IPP_STATUS_OK_EVENTS_COMPLETE && id != nullptr;
  if (ok) {
    said =
        "sent to " + name + ", request id is " + name + "-" + std::to_string(ippGetInteger(id, 0));
  } else {
    said = std::string("the print service refused it: ") + ippErrorString(status);
    if (ipp_attribute_t* m = ippFindAttribute(response, "status-message", IPP_TAG_TEXT)) {
      said += std::string(" (") + ippGetString(m, 0, nullptr) + ")";
    }
  }
  ippDelete(response);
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
    unready_.clear();
    if (printer_ && !printer_->Problem().empty()) return BiosNoPrinter;
    const Connection service(server_, timeout_, Connection::Bound::Total);
    const std::string no_answer = "the service at " + service.address() + " did not answer";
    if (service.get() == nullptr) return NotReady(no_answer);
    const std::optional<std::string> name = ResolveQueue(service.get(), queue_);
    if (!name) return NotReady(no_answer);
    if (name->empty()) return NotReady("no default queue");
    QueueMedia media;
    const QueueState state = AskQueueState(service.get(), *name, media);
    if (state.answered && state.found) {
      resolved_ = *name;
      if (printer_) sheet_ = ChooseSheet(media, printer_->paper());
    }
    if (!state.answered) NotReady(no_answer);
    if (state.answered && !state.found) NotReady("no such queue");
    return BiosStatusFromQueue(state);
  }

  std::string Unready() const override { return unready_; }

  // Lays the job out on the sheet the queue last said it has (the user's
  // paper when it said nothing), and asks that no filter rescale it.
  bool Prepare(const std::string& job, Document& document, std::string& error) override {
    document.destination = resolved_;
    if (!printer_) {
      document.bytes = job;
      return true;
    }
    const std::vector<PrintedPage> pages = printer_->Print(job);
    if (pages.empty()) return true;
    const Sheet sheet = sheet_ ? *sheet_ : Sheet{printer_->paper(), {}};
    document.pages = static_cast<int>(pages.size());
    document.attributes = "print-scaling=none";
    if (!sheet.media.empty()) document.attributes += " media=" + sheet.media;
    return printer_->Render(pages, sheet.paper, document.bytes, error);
  }

  bool Send(const Document& document, std::string& said) override {
    const Connection service(server_, timeout_ * SendTimeoutFactor, Connection::Bound::EachWait);
    if (service.get() == nullptr) {
      said = "no print service answered";
      return false;
    }
    const std::string name = document.destination.empty()
                                 ? ResolveQueue(service.get(), queue_).value_or("")
                                 : document.destination;
    if (name.empty()) {
      said = "the print service has no queue for it";
      return false;
    }
    return SendJob(service.get(), name, document, printer_ ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW,
                   said);
  }

  std::string Problem() const override { return printer_ ? printer_->Problem() : std::string(); }

 private:
  // Keeps why the queue cannot print, after the destination as it was given.
  uint8_t NotReady(const std::string& why) {
    unready_ = std::string(printer_ ? "cups" : "cups-raw") + (queue_.empty() ? "" : ":" + queue_) +
               ": " + why;
    return BiosNoPrinter;
  }

  std::string queue_;
  std::string server_;
  std::chrono::milliseconds timeout_;
  std::optional<VirtualPrinter> printer_;
  // What the last answered status said: the queue and its sheet. Only the
  // program's thread uses them; a document carries them to the worker.
  std::string resolved_;
  std::optional<Sheet> sheet_;
  std::string unready_;  // why the last status found nothing to print on
};

}  // namespace

std::unique_ptr<JobSink> MakePrintQueueSink(const std::string& queue, bool raw,
                                            const PrinterPortOptions& options) {
  return std::make_unique<PrintQueue>(queue, raw, options);
}

}  // namespace qvd
