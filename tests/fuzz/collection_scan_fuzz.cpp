// Fuzz target: any bytes as an archive of disks, scanned for the disks in it
// (each inner archive or image read from memory), and each disk found opened
// and its DISKID.QVD read again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/collection/collection_item.h"
#include "host/collection/collection_scan.h"
#include "host/disk/module/archive_module_entry.h"

namespace {

// Handed to both the scan and OpenSource as the way to get the archive module's table; a null
// table comes back with `error` set.
const QvdArchiveModule* Linked(std::string& error) {
  const QvdArchiveModule* table = qvdmenu_archive_module(QVD_ARCHIVE_MODULE_VERSION);
  if (table == nullptr) error = "another version";
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("collection", MFD_CLOEXEC);
  if (fd < 0) return 0;
  // write() may take fewer bytes than asked, so the loop goes on from `done`; an empty input skips
  // it and leaves an empty file.
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  // The scan wants a path, and this one names the memory file only while `fd` is open, so the
  // close comes after the last disk is read.
  const std::string root = "/proc/self/fd/" + std::to_string(fd);
  qvd::ScanOptions options;
  options.archive_module = Linked;
  qvd::CollectionIndex index;
  std::string error;
  if (qvd::ScanCollection(root, options, index, error)) {
    for (const qvd::FileRecord& r : index.files) {
      for (const qvd::CollectionDisk& d : r.disks) {
        // A disk that can't be read must say why.
        if (!d.Readable() && d.problem().empty()) std::abort();
        if (!d.Readable() || d.inner().empty()) continue;
        std::unique_ptr<qvd::DiskSource> disk =
            qvd::CollectionItem(root, d).OpenSource(Linked, error);
        // Failing to open is a fair result for arbitrary bytes, so it isn't a fault.
        if (!disk) continue;
        int handle = 0;
        if (disk->Open("DISKID.QVD", handle) == 0) {
          uint8_t block[512];
          std::size_t got = 0;
          // Reads to the end or the first error; the bytes themselves are not checked.
          while (disk->Read(handle, block, sizeof block, got) == 0 && got > 0) {
          }
          disk->Close(handle);
        }
      }
    }
  }
  ::close(fd);
  return 0;
}
