// A compressed stream unpacked once: into memory when it is small, else
// into an unnamed temporary file (gone with the process, however it ends),
// so that the TAR inside is read as an uncompressed one, where its entries
// lie. A gzip stream's CRCs and lengths are checked as it is unpacked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/disk/byte_source.h"

struct archive;

namespace qvd {

struct UnpackLimits {
  // Held in memory up to this many bytes unpacked, else in a file.
  std::size_t memory = std::size_t{64} << 20;
  // Refused beyond this ("unpacks to more than 4 GiB"): a file that large
  // is no disk, and the temporary folder is not filled for it.
  uint64_t file = uint64_t{4} << 30;
  // The folder of the file; empty for $TMPDIR, else /tmp.
  std::string folder;
};

// The bytes inside the compression of `packed`; null and why when the
// stream is damaged, passes the limit or the file cannot be written (a
// full temporary folder says so).
std::unique_ptr<ByteSource> UnpackStream(ByteSource& packed, const UnpackLimits& limits,
                                         std::string& error);

// An unnamed file open for reading and writing in `folder`: made with
// O_TMPFILE, or (where the file system refuses it, or `unnamed` is false)
// under a random name removed at once. -1 and why when it cannot be made.
int OpenUnnamedFile(const std::string& folder, bool unnamed, std::string& error);

// Lets the reader `a` read the compressions an archive comes wrapped in;
// none that would start an outside program.
void AddCompressions(struct archive* a);

// The temporary folder of the limits: theirs, else $TMPDIR, else /tmp.
std::string TemporaryFolder(const UnpackLimits& limits);

}  // namespace qvd
