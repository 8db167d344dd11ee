// The scripted machine with its DOS calls on a disk that the program under
// test switches (a browser's chosen disk, a file view's).
#pragma once

#include "host/disk/switched_disk.h"
#include "scripted_machine.h"

namespace qvd {

class SwitchedMachine : public ScriptedMachine {
 public:
  SwitchedDisk disk;
  int DosOpen(std::string_view name, int& handle) override { return disk.Open(name, handle); }
  int DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    return disk.Read(handle, buffer, want, got);
  }
  int DosClose(int handle) override { return disk.Close(handle); }
};

}  // namespace qvd
