// The scripted machine: the hosted PC for tests. Keys come from a script,
// the clock is virtual, BIOS answers are settable, and everything the program
// does to the outside (beeps, pauses, port reads, printer bytes, standard
// output, the exit code) is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video_bios.h"

namespace qvd {

struct Program;

// Thrown by Exit to unwind the program back to the test.
struct ScriptedExit {
  int code;
};
// Thrown when the program waits for a key that the script does not have.
struct ScriptExhausted {};

// A printer that takes `after_bytes` bytes in all, then nothing for
// `stall_ms` of the virtual clock (for ever when negative), then everything
// again. The key, if any, is pressed as the stall begins.
struct PrinterStall {
  std::size_t after_bytes = 0;
  long stall_ms = -1;
  std::optional<PcKey> key;
};

struct ScriptKey {
  PcKey key;
  // KeyWaiting answers false this many times before the key is seen.
  int hidden_polls = 0;
};

class ScriptedMachine : public Machine {
 public:
  explicit ScriptedMachine(std::filesystem::path disk_dir);

  // The script.
  ScriptedMachine& Key(uint8_t ch, int hidden_polls = 0);
  ScriptedMachine& Scan(uint8_t scan, int hidden_polls = 0);
  ScriptedMachine& Text(std::string_view chars);
  std::size_t KeysLeft() const { return keys.size(); }

  // Settable answers.
  VideoProfile video;
  uint8_t printer_status = 0x90;
  int printer_open_error = 0;
  int printer_write_error = 0;
  std::size_t heap_limit = 64u << 20;
  std::function<void(int delay_ms)> on_pause;
  // A printer that stalls; its writes follow the host's stall rule on the
  // virtual clock.
  std::optional<PrinterStall> printer_stall;

  // What the program did.
  std::vector<int> pauses;
  int beeps = 0;
  long port_reads = 0;
  std::vector<uint8_t> printer;
  std::vector<uint16_t> printer_status_ports;  // DX of each INT 17h call
  std::string stdout_text;
  std::optional<int> exit_code;
  long clock_ms = 0;  // the virtual clock, moved on by a printer's stall
  // The shown page as it was each time the program asked for a key.
  std::vector<std::vector<uint8_t>> key_pages;

  // The page the program shows, for the current mode.
  const uint8_t* ShownPage();

  void VideoBios(Regs& r) override;
  uint8_t ReadPort(uint16_t port) override;
  PcKey ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int delay_ms) override;
  void Beep() override { ++beeps; }
  void PrinterBios(Regs& r) override;
  int PrinterOpen() override { return printer_open_error; }
  int PrinterWrite(const uint8_t* bytes, std::size_t count) override;
  std::size_t HeapLimit() override { return heap_limit; }
  void StdoutWrite(std::string_view text) override { stdout_text += text; }

  std::deque<ScriptKey> keys;

 protected:
  void EndProgram(int code) override;

 private:
  long TakePrinterBytes(const uint8_t* bytes, std::size_t count);

  unsigned retrace_phase_ = 0;
  std::optional<long> stall_began_;  // on the virtual clock
};

// Runs the program to its end on the machine. Returns the exit code, or
// nullopt (with a test failure) when the script ran out first.
std::optional<int> RunScripted(Program& program);

// Runs the program until it waits for a key the script does not have, which
// is not a failure here. Returns the exit code if it ended before that.
std::optional<int> RunUntilScriptEnds(Program& program);

// Runs any piece of the program, catching its exit. Returns the exit code if
// it ended.
std::optional<int> CatchExit(const std::function<void()>& body);

}  // namespace qvd
