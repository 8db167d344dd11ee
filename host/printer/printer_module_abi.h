// The print module's boundary: the one function the program looks up in
// qvdmenu-print.so, and the table of plain C calls it returns.
//
// Why plain C: the program and the module may each carry their own copy of
// the C++ runtime (a QVD_STATIC_RUNTIME build links it into both; by default
// both use the system's). Two copies have two sets of std::string,
// std::function and exception machinery with no promise that their layouts
// or allocators agree, so no C++ object may cross. Only C scalars, NUL-terminated text, byte
// buffers the caller owns, and opaque handles pass here; text comes back in buffers the caller
// gives; memory the module hands out it also takes back (`release`). No exception leaves the
// module. The table is versioned: the program asks for the version it was built with and gets null
// from a module of another one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVD_PRINT_MODULE_VERSION 3u
#define QVD_PRINT_MODULE_ENTRY "qvdmenu_print_module"

// How the printers are set up. Paper 0 x 0: the locale's.
struct QvdPrintOptions {
  const char* print_server;  // host, host:port or a socket path; "" for the client's setting
  int32_t service_timeout_ms;
  double paper_width;   // points
  double paper_height;  // points
};

// A finished job made ready for its destination. Filled by `prepare` with
// memory of the module's (given back with `release`), or by the program
// with its own for `send`.
struct QvdPrintDocument {
  const uint8_t* bytes;     // the PDF, or the raw bytes
  size_t size;              // 0: the job printed nothing
  int32_t pages;            // 0 when not known (raw bytes)
  const char* destination;  // the queue it goes to; "" for a PDF file
  const char* attributes;   // job attributes, "name=value" separated by spaces
  void* held;               // the module's memory behind a prepared one; null from the program
};

struct QvdPrintSink;  // a printer of the module, opaque to the program

struct QvdPrintModule {
  uint32_t version;
  struct QvdPrintSink* (*open_pdf_file)(const char* path, const struct QvdPrintOptions* options);
  struct QvdPrintSink* (*open_print_queue)(const char* queue, int raw,
                                           const struct QvdPrintOptions* options);
  void (*close)(struct QvdPrintSink* sink);
  // The INT 17h status byte; may ask the print service (bounded).
  uint8_t (*status)(struct QvdPrintSink* sink);
  // Why the printer cannot print for a reason of this host, "" if none.
  // Copies at most size - 1 bytes and a NUL; returns the whole length.
  size_t (*problem)(const struct QvdPrintSink* sink, char* text, size_t size);
  // Turns a job's bytes into a document; 0 with the reason in `error`.
  // Local work only: it never waits on the print service.
  int (*prepare)(struct QvdPrintSink* sink, const uint8_t* job, size_t size,
                 struct QvdPrintDocument* document, char* error, size_t error_size);
  void (*release)(struct QvdPrintSink* sink, struct QvdPrintDocument* document);
  // Hands a document over: 1 when it was taken, with what became of it in
  // `said` (the file, or the request id); 0 with the reason. May wait on the
  // print service; it is called from one thread at a time, which may run
  // beside calls of the others.
  int (*send)(struct QvdPrintSink* sink, const struct QvdPrintDocument* document, char* said,
              size_t said_size);
  // Why the last status found nothing to print on, for a reason of the print
  // service (no such queue, no default queue, no answer), "" if none; copied
  // as `problem` copies.
  size_t (*unready)(const struct QvdPrintSink* sink, char* text, size_t size);
};

typedef const struct QvdPrintModule* (*QvdPrintModuleEntry)(uint32_t version);

#ifdef __cplusplus
}
#endif
