// The archive reader over the bytes of an archive. Every read of an archive
// goes through a ByteSource, so that a reader can start at any offset (an
// entry's own header) instead of at the archive's first byte.
#pragma once

#include <cstdint>

#include "host/disk/byte_source.h"

struct archive;

namespace qvd {

// Opens the reader `a` on the bytes from `start` on, as if they began there
// (seekable: with seeks within them, which a ZIP's reader takes as leave to
// read the directory at the end): the reader's own code, ARCHIVE_OK when it
// opened.
int OpenReaderAt(struct archive* a, ByteSource& bytes, uint64_t start, bool seekable);

}  // namespace qvd
