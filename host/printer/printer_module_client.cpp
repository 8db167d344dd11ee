// A job sink whose printer lives in the print module, reached through the
// module's C table. Text comes back in buffers of ours; documents the module
// makes are copied out and given back to it at once.
#include "host/printer/printer_module_client.h"

#include <vector>

#include "host/printer/printer_status.h"

namespace qvd {

namespace {

// Adapts the job sink interface to the module's C table. The first Status or Prepare asks the
// loader for the table and has the factory's function open the module's sink; the outcome is kept,
// so a failed start is not tried again. Problem, Unready and Send open nothing and work from
// whatever that first use left behind. The two factories at the end differ only in the table entry
// they open with.
constexpr std::size_t TextSize = 2048;

// Without a table to ask for, the printers are off with this reason.
const QvdPrintModule* NoModule(std::string& error) {
  error = "PDF and print service printing is not available (no print module given)";
  return nullptr;
}

// Stops at the first NUL, so the module has to end its text inside the buffer. Callers hand in
// zero-filled buffers, so a call that writes nothing reads as an empty string.
std::string Text(const std::vector<char>& buffer) { return std::string(buffer.data()); }

class ModuleSink final : public JobSink {
 public:
  using Open = std::function<QvdPrintSink*(const QvdPrintModule&, const QvdPrintOptions&)>;

  ModuleSink(Open open, const PrinterPortOptions& options)
      : load_(options.print_module ? options.print_module : NoModule),
        open_(std::move(open)),
        server_(options.print_server) {
    // Points into server_, this object's own copy, because the caller's options may be gone by the
    // time the sink is opened.
    options_.print_server = server_.c_str();
    options_.service_timeout_ms = static_cast<int32_t>(options.print_service_timeout.count());
    // Zero for both sizes stands for no paper given; otherwise they are in points, 612 by 792 for
    // Letter.
    options_.paper_width = options.paper ? options.paper->width : 0;
    options_.paper_height = options.paper ? options.paper->height : 0;
  }
  ~ModuleSink() override {
    if (sink_ != nullptr) module_->close(sink_);
  }

  uint8_t Status() override { return Get() ? module_->status(sink_) : BiosNoPrinter; }

  std::string Problem() const override {
    // Before the first use error_ is still empty, so an untried printer reports no problem.
    if (sink_ == nullptr) return error_;
    std::vector<char> text(TextSize);
    module_->problem(sink_, text.data(), text.size());
    return Text(text);
  }

  std::string Unready() const override {
    // A sink that could not be opened is reported by Problem, not here.
    if (sink_ == nullptr) return {};
    std::vector<char> text(TextSize);
    module_->unready(sink_, text.data(), text.size());
    return Text(text);
  }

  bool Prepare(const std::string& job, Document& document, std::string& error) override {
    if (!Get()) {
      error = error_;
      return false;
    }
    QvdPrintDocument made{};
    std::vector<char> text(TextSize);
    // Zero means failure: the text buffer then holds the reason, and `made` is neither read nor
    // released.
    if (module_->prepare(sink_, reinterpret_cast<const uint8_t*>(job.data()), job.size(), &made,
                         text.data(), text.size()) == 0) {
      error = Text(text);
      return false;
    }
    document.bytes.assign(reinterpret_cast<const char*>(made.bytes), made.size);
    document.pages = made.pages;
    // A std::string must not be assigned a null pointer, so a missing text becomes an empty one.
    document.destination = made.destination != nullptr ? made.destination : "";
    document.attributes = made.attributes != nullptr ? made.attributes : "";
    // Has to follow the copies above, since the pointers in `made` are the module's.
    module_->release(sink_, &made);
    return true;
  }

  // Runs on the worker thread: the sink was opened by the Prepare before.
  bool Send(const Document& document, std::string& said) override {
    if (sink_ == nullptr) {
      said = error_;
      return false;
    }
    // Lends pointers into `document`, which must stay unchanged during the call; there is nothing
    // to release afterwards.
    const QvdPrintDocument given{reinterpret_cast<const uint8_t*>(document.bytes.data()),
                                 document.bytes.size(),
                                 document.pages,
                                 document.destination.c_str(),
                                 document.attributes.c_str(),
                                 nullptr};
    std::vector<char> text(TextSize);
    const bool taken = module_->send(sink_, &given, text.data(), text.size()) != 0;
    // Filled in whether or not the job was taken.
    said = Text(text);
    return taken;
  }

 private:
  bool Get() {
    if (!tried_) {
      // Set before the attempt, so a failure also counts as the one try.
      tried_ = true;
      module_ = load_(error_);
      if (module_ != nullptr) sink_ = open_(*module_, options_);
      // Fills in a reason only when the table came but opening failed; a loader's own reason
      // stays.
      if (module_ != nullptr && sink_ == nullptr && error_.empty()) {
        error_ = "the print module could not make the printer";
      }
    }
    return sink_ != nullptr;
  }

  PrintModuleGetter load_;
  Open open_;
  std::string server_;
  QvdPrintOptions options_{};
  const QvdPrintModule* module_ = nullptr;
  QvdPrintSink* sink_ = nullptr;
  std::string error_;
  bool tried_ = false;
};

}  // namespace

std::unique_ptr<JobSink> PdfFileSink(const std::string& path, const PrinterPortOptions& options) {
  // The path is captured by value because the function runs later, at first use.
  return std::make_unique<ModuleSink>(
      [path](const QvdPrintModule& m, const QvdPrintOptions& o) {
        return m.open_pdf_file(path.c_str(), &o);
      },
      options);
}

std::unique_ptr<JobSink> PrintQueueSink(const std::string& queue, bool raw,
                                        const PrinterPortOptions& options) {
  return std::make_unique<ModuleSink>(
      [queue, raw](const QvdPrintModule& m, const QvdPrintOptions& o) {
        return m.open_print_queue(queue.c_str(), raw ? 1 : 0, &o);
      },
      options);
}

}  // namespace qvd
