// The archive reader's callbacks over the bytes of an archive.
#include "host/disk/module/archive_bytes.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qvd {

namespace {

// The reader is given blocks of a file from the first size up to the
// largest, so that an entry of a few bytes costs no large read.
constexpr std::size_t FirstBlock = 8 * 1024;
// ViewRead doubles its block up to this size, and hands out memory in pieces no larger.
constexpr std::size_t ReadBlock = 64 * 1024;

// The reader's view: the bytes from `start` on, read from `position`.
struct View {
  // Not owned: the source must outlive the reader.
  ByteSource* bytes = nullptr;
  uint64_t start = 0;
  uint64_t position = 0;  // from start
  std::vector<uint8_t> block;
};

// OpenReaderAt keeps start at or below the size, so this does not wrap.
uint64_t Length(const View& view) { return view.bytes->Size() - view.start; }

la_ssize_t ViewRead(struct archive* a, void* data, const void** buffer) {
  View& view = *static_cast<View*>(data);
  const uint64_t at = view.start + view.position;
  if (const uint8_t* memory = view.bytes->Memory()) {
    // A seek may leave the position past the end; nothing is left then, and the 0 returned tells
    // the reader the data has ended.
    const uint64_t left = view.position < Length(view) ? Length(view) - view.position : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, ReadBlock));
    *buffer = n > 0 ? memory + at : memory;
    view.position += n;
    return static_cast<la_ssize_t>(n);
  }
  // Successive reads ask for 8, 16, 32 and then 64 KiB. Resizing may move the block, so the
  // pointer given out by the read before is dead from here on.
  view.block.resize(view.block.empty() ? FirstBlock : std::min(2 * view.block.size(), ReadBlock));
  std::size_t got = 0;
  if (!view.bytes->ReadAt(at, view.block.data(), view.block.size(), got)) {
    archive_set_error(a, EIO, "cannot be read: %s", std::strerror(errno));
    return -1;
  }
  *buffer = view.block.data();
  view.position += got;
  return static_cast<la_ssize_t>(got);
}

la_int64_t ViewSkip(struct archive*, void* data, la_int64_t request) {
  View& view = *static_cast<View*>(data);
  const uint64_t left = view.position < Length(view) ? Length(view) - view.position : 0;
  // A negative request counts as 0, and a skip stops at the end: with 100 bytes left, a request
  // for 500 moves 100 and returns 100.
  const uint64_t n =
      std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)), left);
  view.position += n;
  return static_cast<la_int64_t>(n);
}

la_int64_t ViewSeek(struct archive*, void* data, la_int64_t offset, int whence) {
  View& view = *static_cast<View*>(data);
  const la_int64_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? static_cast<la_int64_t>(view.position)
                                               : static_cast<la_int64_t>(Length(view));
  const la_int64_t target = base + offset;
  // A target before the start is refused with the position unchanged; one past the end is
  // accepted.
  if (target < 0) return ARCHIVE_FATAL;
  view.position = static_cast<uint64_t>(target);
  return target;
}

int ViewClose(struct archive*, void* data) {
  delete static_cast<View*>(data);
  return ARCHIVE_OK;
}

}  // namespace

int OpenReaderAt(struct archive* a, ByteSource& bytes, uint64_t start, bool seekable) {
  // The view belongs to the reader from here and ViewClose deletes it. A start past the end is
  // pulled back to the size, which gives an empty view.
  auto* view = new View{&bytes, std::min(start, bytes.Size()), 0, {}};
  archive_read_set_callback_data(a, view);
  archive_read_set_read_callback(a, ViewRead);
  archive_read_set_skip_callback(a, ViewSkip);
  if (seekable) archive_read_set_seek_callback(a, ViewSeek);
  archive_read_set_close_callback(a, ViewClose);
  return archive_read_open1(a);
}

}  // namespace qvd
