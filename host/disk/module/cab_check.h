// A CAB's data blocks checked against their checksums when it is opened.
// The archive reader checks a block's checksum only as the block is read to
// its end, and a block holds many small files: a byte changed in any but
// its last would read as that file.
#pragma once

#include <string>

#include "host/disk/byte_source.h"

namespace qvd {

// Whether each data block of the CAB in `bytes` is all there and matches
// its checksum (a block without one is taken as it is, and so is a cabinet
// with reserved fields, of a set of cabinets, or with flags not known);
// false and why when one is not.
bool CabBlocksIntact(ByteSource& bytes, std::string& error);

}  // namespace qvd
