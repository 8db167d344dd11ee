// The loadable print module's one entry point and its table of C calls,
// over the PDF and print service sinks. The program's C++ runtime may not be
// ours (see printer_module_abi.h), so nothing C++ crosses and no exception
// leaves a call.
#include "host/printer/module/printer_module_entry.h"

#include <exception>

#include "common/c_text.h"
#include "host/printer/module/printer_services.h"
#include "host/printer/printer_status.h"

namespace {

using qvd::Document;
using qvd::JobSink;

// Carries the C calls of the table over to a JobSink. An open call makes a sink and hands it out
// as an opaque QvdPrintSink pointer, which these casts turn back on each later use until Close
// deletes it. Text leaves by being copied into the caller's buffers, and a caught exception
// becomes a null, a zero, a status byte or its message. A document from Prepare stays on the
// module's heap until Release.
JobSink* Of(QvdPrintSink* sink) { return reinterpret_cast<JobSink*>(sink); }
const JobSink* Of(const QvdPrintSink* sink) { return reinterpret_cast<const JobSink*>(sink); }

// The struct itself must not be null. A null server, or a paper side not above zero, leaves that
// option at its default, while the timeout is taken as given.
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
    // Ownership passes to the caller here, so the sink lives until Close.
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
    // A status byte has no room for a reason, so a failure reads as no printer.
    return qvd::BiosNoPrinter;
  }
}

std::size_t Problem(const QvdPrintSink* sink, char* text, std::size_t size) {
  try {
    return qvd::CopyCText(Of(sink)->Problem(), text, size);
  } catch (const std::exception& e) {
    return qvd::CopyCText(e.what(), text, size);
  }
}

std::size_t Unready(const QvdPrintSink* sink, char* text, std::size_t size) {
  try {
    return qvd::CopyCText(Of(sink)->Unready(), text, size);
  } catch (const std::exception& e) {
    return qvd::CopyCText(e.what(), text, size);
  }
}

int Prepare(QvdPrintSink* sink, const uint8_t* job, std::size_t size, QvdPrintDocument* out,
            char* error, std::size_t error_size) {
  try {
    // The C struct will point into this Document, so it sits on the heap, where its address
    // outlives the call.
    auto made = std::make_unique<Document>();
    std::string why;
    if (!Of(sink)->Prepare(std::string(reinterpret_cast<const char*>(job), size), *made, why)) {
      // On this path `out` is left untouched and the Document frees itself, so there is nothing to
      // release.
      qvd::CopyCText(why, error, error_size);
      return 0;
    }
    *out = QvdPrintDocument{reinterpret_cast<const uint8_t*>(made->bytes.data()),
                            made->bytes.size(),
                            made->pages,
                            made->destination.c_str(),
                            made->attributes.c_str(),
                            made.get()};
    made.release();  // until `release`
    return 1;
  } catch (const std::exception& e) {
    qvd::CopyCText(e.what(), error, error_size);
    return 0;
  }
}

void Release(QvdPrintSink*, QvdPrintDocument* document) {
  // Frees the bytes and both strings that the struct points to. The reset then nulls `held`, so a
  // second call with the same struct deletes nothing.
  delete static_cast<Document*>(document->held);
  *document = QvdPrintDocument{};
}

int Send(QvdPrintSink* sink, const QvdPrintDocument* given, char* said, std::size_t said_size) {
  try {
    Document document;
    // Built from the plain fields, without looking at `held`.
    document.bytes.assign(reinterpret_cast<const char*>(given->bytes), given->size);
    document.pages = given->pages;
    document.destination = given->destination != nullptr ? given->destination : "";
    document.attributes = given->attributes != nullptr ? given->attributes : "";
    std::string text;
    const bool taken = Of(sink)->Send(document, text);
    qvd::CopyCText(text, said, said_size);
    return taken ? 1 : 0;
  } catch (const std::exception& e) {
    qvd::CopyCText(e.what(), said, said_size);
    return 0;
  }
}

// Filled by position, so the order must follow the fields of QvdPrintModule.
constexpr QvdPrintModule Table{
    QVD_PRINT_MODULE_VERSION,
    OpenPdfFile,
    OpenPrintQueue,
    Close,
    Status,
    Problem,
    Prepare,
    Release,
    Send,
    Unready,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QvdPrintModule* qvdmenu_print_module(
    uint32_t version) {
  return version == QVD_PRINT_MODULE_VERSION ? &Table : nullptr;
}
