// The check machine: the hosted PC with no terminal, on which the checker
// runs the menu's own procedures. Keys come from a short list the checker
// sets before each step, the printer is ready and keeps every byte sent to
// it, and an exit unwinds back to the checker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video_bios.h"

namespace qvd {

// Thrown by Exit: the program ended with this code (a missing DISKID.QVD,
// or FatalIoStop).
struct CheckExit {
  int code;
};
// Thrown when the program waits for a key the checker did not give it.
struct CheckNoKey {};

class CheckMachine : public Machine {
 public:
  CheckMachine(std::filesystem::path disk_dir, std::size_t heap_limit);

  std::deque<PcKey> keys;        // answered in order, then CheckNoKey
  std::vector<uint8_t> printed;  // every byte written to LPT1
  std::string stdout_text;       // what the program wrote on standard output

  void VideoBios(Regs& r) override { AnswerVideoBios(*this, video_, r); }
  uint8_t ReadPort(uint16_t port) override;
  PcKey ReadKey() override;
  bool KeyWaiting() override { return false; }
  void Pause(int) override {}
  void Beep() override {}
  void PrinterBios(Regs& r) override;
  int PrinterOpen() override { return 0; }
  int PrinterWrite(const uint8_t* bytes, std::size_t count) override;
  std::size_t HeapLimit() override { return heap_limit_; }
  void StdoutWrite(std::string_view text) override { stdout_text += text; }

 protected:
  void EndProgram(int code) override { throw CheckExit{code}; }

 private:
  VideoProfile video_;
  std::size_t heap_limit_;
  bool retrace_ = false;
};

}  // namespace qvd
