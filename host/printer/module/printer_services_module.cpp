// The loadable print module's one entry point and its table of C calls,
// over the PDF and print service sinks. The program's C++ runtime is not
// ours (each side links its own copy), so nothing C++ crosses and no
// exception leaves a call.
#include <cstring>
#include <exception>

#include "host/printer/module/printer_services.h"
#include "host/printer/printer_status.h"

namespace {

using qvd::Document;
using qvd::JobSink;

// The handle is the JobSink pointer under an opaque type, so it must have come from one of the
// open calls below.
JobSink* Of(QvdPrintSink* sink) { return reinterpret_cast<JobSink*>(sink); }
const JobSink* Of(const QvdPrintSink* sink) { return reinterpret_cast<const JobSink*>(sink); }

// Returns the text's full length, not the length copied, so a caller can tell that it was cut: 10
// characters into a buffer of 4 leave 3 and a NUL, and return 10. With size 0 the buffer is not
// touched.
std::size_t CopyText(const std::string& text, char* buffer, std::size_t size) {
  if (size > 0) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

// Settings not carried over here keep this side's defaults. The paper is replaced only when both
// measures are positive.
qvd::PrinterPortOptions OptionsOf(const QvdPrintOptions* given) {
  qvd::PrinterPortOptions options;
  if (given->print_server != nullptr) options.print_server = given->print_server;
  options.print_service_timeout = std::chrono::milliseconds(given->service_timeout_ms);
  if (given->paper_width > 0 && given->paper_height > 0) {
    options.paper = qvd::Paper{given->paper_width, given->paper_height};
  }
  return options;
}

QvdPrintSink* OpenPdfFile(const char* path, const QvdPrintOptions* options) {
  try {
    // The caller owns the sink from here and gives it back through Close, so that the runtime that
    // made it also frees it.
    return reinterpret_cast<QvdPrintSink*>(
        qvd::MakePdfFileSink(path, OptionsOf(options)).release());
  } catch (const std::exception&) {
    return nullptr;
  }
}

QvdPrintSink* OpenPrintQueue(const char* queue, int raw, const QvdPrintOptions* options) {
  try {
    return reinterpret_cast<QvdPrintSink*>(
        qvd::MakePrintQueueSink(queue, raw != 0, OptionsOf(options)).release());
  } catch (const std::exception&) {
    return nullptr;
  }
}

void Close(QvdPrintSink* sink) { delete Of(sink); }

uint8_t Status(QvdPrintSink* sink) {
  try {
    return Of(sink)->Status();
  } catch (const std::exception&) {
    // A status has no room for a reason, so a failure reads as no printer.
    return qvd::BiosNoPrinter;
  }
}

std::size_t Problem(const QvdPrintSink* sink, char* text, std::size_t size) {
  try {
    return CopyText(Of(sink)->Problem(), text, size);
  } catch (const std::exception& e) {
    // The exception's message stands in for the answer, so the caller still gets a reason.
    return CopyText(e.what(), text, size);
  }
}

std::size_t Unready(const QvdPrintSink* sink, char* text, std::size_t size) {
  try {
    return CopyText(Of(sink)->Unready(), text, size);
  } catch (const std::exception& e) {
    return CopyText(e.what(), text, size);
  }
}

// Returns 1 with `out` filled, or 0 with the reason in `error` and `out` left as it was. The
// pointers in `out` lead into the Document behind `held`, so they hold only until Release.
int Prepare(QvdPrintSink* sink, const uint8_t* job, std::size_t size, QvdPrintDocument* out,
            char* error, std::size_t error_size) {
  try {
    auto made = std::make_unique<Document>();
    std::string why;
    if (!Of(sink)->Prepare(std::string(reinterpret_cast<const char*>(job), size), *made, why)) {
      CopyText(why, error, error_size);
      return 0;
    }
    *out = QvdPrintDocument{reinterpret_cast<const uint8_t*>(made->bytes.data()),
                            made->bytes.size(), made->pages, made->destination.c_str(),
                            made->attributes.c_str(), made.get()};
    // Given up only once `out` is filled; until then a failure frees the document.
    made.release();  // until `release`
    return 1;
  } catch (const std::exception& e) {
    CopyText(e.what(), error, error_size);
    return 0;
  }
}

void Release(QvdPrintSink*, QvdPrintDocument* document) {
  // `held` goes back to its real type so the strings are freed too. Clearing the struct afterwards
  // makes a second release harmless, as it deletes null.
  delete static_cast<Document*>(document->held);
  *document = QvdPrintDocument{};
}

// Rebuilds the document from the plain fields and ignores `held`, so the caller may pass its own
// copy of a document already released.
int Send(QvdPrintSink* sink, const QvdPrintDocument* given, char* said, std::size_t said_size) {
  try {
    Document document;
    document.bytes.assign(reinterpret_cast<const char*>(given->bytes), given->size);
    document.pages = given->pages;
    document.destination = given->destination != nullptr ? given->destination : "";
    document.attributes = given->attributes != nullptr ? given->attributes : "";
    std::string text;
    const bool taken = Of(sink)->Send(document, text);
    // Copied for both outcomes: what became of the job, or why it was refused.
    CopyText(text, said, said_size);
    return taken ? 1 : 0;
  } catch (const std::exception& e) {
    CopyText(e.what(), said, said_size);
    return 0;
  }
}

// Filled by position, so the order must follow the struct's. Problem and Unready have the same
// signature, and swapping them would still compile.
constexpr QvdPrintModule Table{
    QVD_PRINT_MODULE_VERSION, OpenPdfFile, OpenPrintQueue, Close, Status, Problem,
    Prepare,                  Release,     Send,           Unready,
};

}  // namespace

// C linkage keeps the name unmangled for lookup by name, and default visibility keeps it exported
// even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const QvdPrintModule* qvdmenu_print_module(
    uint32_t version) {
  // Only an exact match gets the table, since another version may lay it out differently; the
  // loader reports null as a version mismatch.
  return version == QVD_PRINT_MODULE_VERSION ? &Table : nullptr;
}
