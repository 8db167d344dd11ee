// A disk whose root is one of the folders of another: names cannot leave it.
#include "host/disk/rooted_disk.h"

#include "common/io_errors.h"
#include "host/disk/dos_name.h"

namespace qvd {

namespace {

// The name inside the whole disk: bounded by the folder first, then put in it.
int Inside(const std::string& folder, std::string_view dos_name, std::string& inside) {
  std::vector<std::string> parts;
  if (int code = SplitDosName(dos_name, parts); code != IoOk) return code;
  inside = folder;
  for (const std::string& part : parts) inside = DosNameIn(inside, part);
  return IoOk;
}

}  // namespace

int RootedDisk::Open(std::string_view dos_name, int& handle) {
  std::string inside;
  if (int code = Inside(folder_, dos_name, inside); code != IoOk) return code;
  return whole_->Open(inside, handle);
}

int RootedDisk::List(std::string_view dos_folder, std::vector<DiskEntry>& entries) {
  if (IsDosRoot(dos_folder)) {
    return whole_->List(folder_, entries);
  }
  std::string inside;
  if (Inside(folder_, dos_folder, inside) != IoOk) return DosPathNotFound;
  return whole_->List(inside, entries);
}

}  // namespace qvd
