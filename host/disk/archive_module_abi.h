// The archive module's boundary: the one function the program looks up in
// qvdmenu-archive.so, and the table of plain C calls it returns.
//
// As with the print module, each side may link its own copy of the C++
// runtime, so only C scalars, text and byte buffers, and opaque handles
// cross; memory stays with the side that allocated it; no exception leaves
// the module. The program asks for the version it was built with and gets
// null from a module of another one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVD_ARCHIVE_MODULE_VERSION 3u
#define QVD_ARCHIVE_MODULE_ENTRY "qvdmenu_archive_module"
// An `open` reason that starts with this is no damage of the archive (it
// unpacks to more than the module keeps, the temporary folder is full):
// what follows it says why the archive cannot be read here.
#define QVD_ARCHIVE_NOT_DAMAGED "not damaged: "

struct QvdArchive;  // an archive listed by the module, opaque to the program

// One name in a folder of an archive.
struct QvdArchiveEntry {
  const char* name;   // as the archive spells it
  int32_t folder;     // 1 for a folder
  uint64_t size;      // bytes of a file, as the archive states it
  uint32_t dos_time;  // DOS date (high 16 bits) and time; 0 when none is stated
};

struct QvdArchiveModule {
  uint32_t version;
  // Lists the archive in the file at `path`: its handle, or null with the
  // reason in `error` ("not an archive" when the file is none). Copies at
  // most error_size - 1 bytes and a NUL.
  struct QvdArchive* (*open)(const char* path, char* error, size_t error_size);
  void (*close)(struct QvdArchive* archive);
  // The entries of a folder given by DOS name (size bytes; empty for the
  // root): 0 and `count` entries in the module's memory, valid until the
  // next `list` or `close` of this archive; or the DOS error number.
  int32_t (*list)(struct QvdArchive* archive, const char* folder, size_t folder_size,
                  const struct QvdArchiveEntry** entries, size_t* count);
  // Opens an entry by DOS name: 0 and its handle, or the DOS error number.
  int32_t (*open_entry)(struct QvdArchive* archive, const char* name, size_t name_size,
                        int32_t* handle);
  // Reads up to `want` bytes (fewer only at the end): 0, or the runtime's code.
  int32_t (*read)(struct QvdArchive* archive, int32_t handle, uint8_t* buffer, size_t want,
                  size_t* got);
  // 0, or the runtime's code.
  int32_t (*close_entry)(struct QvdArchive* archive, int32_t handle);
  // What a read found damaged in the archive: the entry and what is wrong
  // with it ("README.TXT: CRC mismatch"), "" while no read has. Copies at
  // most text_size - 1 bytes and a NUL.
  void (*damage)(struct QvdArchive* archive, char* text, size_t text_size);
};

typedef const struct QvdArchiveModule* (*QvdArchiveModuleEntry)(uint32_t version);

#ifdef __cplusplus
}
#endif
