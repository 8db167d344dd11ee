// The host's LPT1 as the machine uses it: where the bytes the program prints
// go, and the printer status that INT 17h reports for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  // Called while the program waits for a key, so a port can end a print job
  // after a quiet spell or try a refused job again. Returns when the port
  // next wants the call, or nothing: not before the next key.
  virtual std::optional<std::chrono::steady_clock::time_point> Idle() { return std::nullopt; }
  // Called once when the program ends; a port finishes its open job and
  // waits at most the exit wait for the jobs still being handed over.
  virtual void Finish() {}
  // What the user learns once the run is over: a line for each job (where
  // it went, or that it was not delivered and where it is kept), and why
  // nothing could print when there was no printer at all.
  virtual std::vector<std::string> Report() const { return {}; }
  // Why the printer cannot print, for the user, when it is for a reason of
  // this host (a missing font, a failed job); empty otherwise.
  virtual std::string Problem() const { return {}; }
  // Why the chosen print service queue could not print when the program
  // last asked (no such queue, no default queue, a service that did not
  // answer), naming the destination; empty otherwise.
  virtual std::string Unready() const { return {}; }
};

}  // namespace qvd
