// An archive listed by the archive module, as a disk: each call goes through the module's table.
#include "host/disk/archive_module_client.h"

#include <cstring>

namespace qvd {

namespace {

// Opening yields a handle that a ModuleArchive then owns; it goes with each later call until the
// destructor closes it. Result codes come back just as the module gives them. The table is held by
// reference, so it must outlive the disk.
constexpr std::size_t ErrorSize = 512;

class ModuleArchive : public ListedDisk {
 public:
  ModuleArchive(const QvdArchiveModule& module, QvdArchive* archive)
      : module_(module), archive_(archive) {}
  ~ModuleArchive() override { module_.close(archive_); }
  ModuleArchive(const ModuleArchive&) = delete;
  ModuleArchive& operator=(const ModuleArchive&) = delete;

  int Open(std::string_view dos_name, int& handle) override {
    // The module writes an int32_t, so the handle goes through a local; it reaches the caller as 0
    // if a failed open leaves it unset.
    int32_t opened = 0;
    const int code = module_.open_entry(archive_, dos_name.data(), dos_name.size(), &opened);
    handle = opened;
    return code;
  }
  int Read(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return module_.read(archive_, handle, buffer, want, &got);
  }
  int Close(int handle) override { return module_.close_entry(archive_, handle); }
  std::string Damage() const override {
    char text[ErrorSize] = "";
    module_.damage(archive_, text, sizeof text);
    return text;
  }
  int List(std::string_view dos_folder, std::vector<DiskEntry>& entries) override {
    entries.clear();
    const QvdArchiveEntry* listed = nullptr;
    std::size_t count = 0;
    const int code = module_.list(archive_, dos_folder.data(), dos_folder.size(), &listed, &count);
    // On an error the list stays empty, as it was cleared above, and neither the pointer nor the
    // count is used.
    if (code != 0) return code;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      entries.push_back(
          {listed[i].name, listed[i].folder != 0, listed[i].size, listed[i].dos_time});
    }
    return 0;
  }

 private:
  const QvdArchiveModule& module_;
  QvdArchive* archive_;
};

}  // namespace

std::unique_ptr<ListedDisk> OpenModuleArchive(const QvdArchiveModule& module,
                                              const std::string& path, std::string& error) {
  // Starts as an empty string, so a module that gives no reason leaves the error empty.
  char why[ErrorSize] = "";
  QvdArchive* archive = module.open(path.c_str(), why, sizeof why);
  if (archive == nullptr) {
    error = why;
    return nullptr;
  }
  return std::make_unique<ModuleArchive>(module, archive);
}

}  // namespace qvd
