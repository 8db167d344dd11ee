// The host's LPT1 as the machine uses it: where the bytes the program prints
// go, and the printer status that INT 17h reports for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvd {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The INT 17h status byte: 90h is ready.
  virtual uint8_t Status() = 0;
  // Passes the bytes on at once (a PDF or print service printer keeps them
  // for its job, and never fails). Returns 0 or the runtime's error code:
  // 101 for a file, 160 for a device.
  virtual int Write(const uint8_t* bytes, std::size_t count) = 0;
  // Called while the program waits for a key (at least twice a second) and
  // once more at exit, so a port can end a print job after a quiet spell.
  virtual void Idle() {}
  // Called once when the program ends; a port finishes its open job.
  virtual void Finish() {}
  // Why the printer cannot print, for the user, when it is for a reason of
  // this host (a missing font, a failed job); empty otherwise.
  virtual std::string Problem() const { return {}; }

  // Asks whether the user has pressed a key, without taking it. A write that
  // is held up by a stalled printer asks this while it waits; when a key is
  // waiting it drops the rest of its bytes and returns 0, so the print loop
  // sees the key and stops printing after the current line.
  std::function<bool()> key_waiting;
};

}  // namespace qvd
