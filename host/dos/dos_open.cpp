// The disk opened by its path and its program run in DOSBox.
#include "host/dos/dos_open.h"

#include "host/dos/dos_run.h"

namespace qvd {

namespace {
constexpr int ExitDiskGone = 66;
}  // namespace

int RunDiskProgramAt(const std::string& disk_path, const std::string& start_command) {
  const DosHost host = DosHostFromEnvironment();
  DosDisk disk;
  disk.path = disk_path;
  std::string error;
  std::unique_ptr<ListedDisk> listed = OpenDisk(disk_path, error, &disk.kind);
  if (!listed && disk.kind != DiskKind::Folder) {
    host.say(error);
    return ExitDiskGone;
  }
  disk.listed = listed.get();
  return RunDiskProgram(disk, start_command, host);
}

}  // namespace qvd
