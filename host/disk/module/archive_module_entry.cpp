// The loadable archive module's one entry point and its table of C calls,
// over the archive source. Nothing C++ crosses and no exception leaves a call.
#include "host/disk/module/archive_module_entry.h"

#include <exception>
#include <string_view>

#include "common/c_text.h"
#include "common/io_errors.h"
#include "host/disk/module/archive_source.h"

// What a C caller holds as its handle: Open makes it and Close deletes it. The names in the table
// point into the strings of the listed entries, so the two must change together.
struct QvdArchive {
  std::unique_ptr<qvd::ArchiveSource> source;
  std::vector<qvd::DiskEntry> listed;  // behind `table`, until the next list
  std::vector<QvdArchiveEntry> table;
};

namespace {

QvdArchive* Open(const char* path, char* error, std::size_t error_size) {
  try {
    std::string why;
    auto source = qvd::ArchiveSource::OpenFile(path, why);
    if (!source) {
      // The reason can be empty, as when the archive reader itself could not be allocated.
      qvd::CopyCText(why.empty() ? "cannot be listed" : why, error, error_size);
      return nullptr;
    }
    auto archive = std::make_unique<QvdArchive>();
    archive->source = std::move(source);
    // Ownership passes to the caller, who gives it back through Close.
    return archive.release();
  } catch (const std::exception& e) {
    qvd::CopyCText(e.what(), error, error_size);
    return nullptr;
  }
}

void Close(QvdArchive* archive) { delete archive; }

int32_t List(QvdArchive* archive, const char* folder, std::size_t folder_size,
             const QvdArchiveEntry** entries, std::size_t* count) {
  *entries = nullptr;
  *count = 0;
  try {
    // Cleared before the source refills the listed entries, since the old rows point at names that
    // go away with them.
    archive->table.clear();
    const int code = archive->source->List(std::string_view(folder, folder_size), archive->listed);
    if (code != qvd::IoOk) return code;
    // The listed entries must not change after this loop: each row borrows its name, valid until
    // the next List or Close.
    for (const qvd::DiskEntry& e : archive->listed) {
      archive->table.push_back({e.name.c_str(), e.folder ? 1 : 0, e.size, e.dos_time});
    }
    *entries = archive->table.data();
    *count = archive->table.size();
    // An empty folder is a success with a count of 0.
    return qvd::IoOk;
  } catch (const std::exception&) {
    return qvd::DosPathNotFound;
  }
}

int32_t OpenEntry(QvdArchive* archive, const char* name, std::size_t name_size, int32_t* handle) {
  try {
    int opened = 0;
    // Callers must go by the code, not the handle: a failed open stores 0, which is also the
    // handle of the first file slot.
    const int code = archive->source->Open(std::string_view(name, name_size), opened);
    *handle = opened;
    return code;
  } catch (const std::exception&) {
    return qvd::DosTooManyOpenFiles;
  }
}

int32_t Read(QvdArchive* archive, int32_t handle, uint8_t* buffer, std::size_t want,
             std::size_t* got) {
  *got = 0;
  try {
    return archive->source->Read(handle, buffer, want, *got);
  } catch (const std::exception&) {
    return qvd::RtDiskReadError;
  }
}

int32_t CloseEntry(QvdArchive* archive, int32_t handle) {
  try {
    return archive->source->Close(handle);
  } catch (const std::exception&) {
    return qvd::RtFileNotOpen;
  }
}

void Damage(QvdArchive* archive, char* text, std::size_t text_size) {
  try {
    qvd::CopyCText(archive->source->Damage(), text, text_size);
  } catch (const std::exception&) {
    qvd::CopyCText("", text, text_size);
  }
}

// Filled by position, so the order here must match the fields of QvdArchiveModule.
constexpr QvdArchiveModule Table{
    QVD_ARCHIVE_MODULE_VERSION, Open, Close, List, OpenEntry, Read, CloseEntry, Damage,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QvdArchiveModule* qvdmenu_archive_module(
    uint32_t version) {
  // Only an exact match gets the table, so a caller built for another version gets null instead of
  // calls laid out differently.
  return version == QVD_ARCHIVE_MODULE_VERSION ? &Table : nullptr;
}
