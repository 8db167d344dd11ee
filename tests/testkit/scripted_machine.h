// The scripted machine: the hosted PC for tests. Keys come from a script,
// the clock is virtual, BIOS answers are settable, and everything the program
// does to the outside (beeps, pauses, port reads, printer bytes, standard
// output, the exit code) is recorded. The disk is a temporary folder, files
// held in memory, or both, and any DOS call can be made to fail.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/disk/folder_source.h"
#include "pc/machine.h"
#include "pc/video_bios.h"

namespace qvd {

struct Program;

// Exit unwinds the program back to the test with ProgramEnded; a wait for a
// key the script does not have throws KeysRanOut.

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

// A DOS call on one file that fails with the given code (0: it does not).
struct DosFault {
  int open = 0;
  int read = 0;                // every read of the open file, from `read_after` bytes on
  std::size_t read_after = 0;  // bytes that read before the read error
  int close = 0;
};

class ScriptedMachine : public Machine {
 public:
  // A disk of nothing but the files held in memory.
  ScriptedMachine();
  // A disk of the folder's files, served as the terminal machine serves them,
  // and the files held in memory.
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
  std::function<void()> on_read;  // before each DOS read
  // A printer that stalls; its writes follow the host's stall rule on the
  // virtual clock.
  std::optional<PrinterStall> printer_stall;
  // Files held in memory, found before the folder's, by DOS name in any case.
  ScriptedMachine& File(std::string_view dos_name, std::string_view bytes);
  // Makes calls on a DOS name (any case) fail, whether or not it exists.
  ScriptedMachine& Fail(std::string_view dos_name, DosFault fault);

  // What the program did.
  std::vector<int> pauses;
  int beeps = 0;
  long port_reads = 0;
  std::vector<uint8_t> printer;
  std::vector<uint16_t> printer_status_ports;  // DX of each INT 17h call
  std::string stdout_text;
  std::optional<int> exit_code;
  long clock_ms = 0;     // the virtual clock, moved on by a printer's stall
  long ms_per_read = 0;  // ... and by each DOS read, this much
  // Work that ESC may stop sees the script's keys as typed meanwhile (else
  // they are typed only when the program waits for them).
  bool keys_reach_work = false;
  // The shown page as it was each time the program asked for a key.
  std::vector<std::vector<uint8_t>> key_pages;

  void VideoBios(Regs& r) override;
  uint8_t ReadPort(uint16_t port) override;
  PcKey ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int delay_ms) override;
  void Beep() override { ++beeps; }
  void PrinterBios(Regs& r) override;
  int PrinterOpen() override { return printer_open_error; }
  int PrinterWrite(const uint8_t* bytes, std::size_t count) override;
  int DosOpen(std::string_view dos_name, int& handle) override;
  int DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  int DosClose(int handle) override;
  std::size_t HeapLimit() override { return heap_limit; }
  bool EscapePressed() override;
  long ClockMs() override { return clock_ms; }
  void StdoutWrite(std::string_view text) override { stdout_text += text; }

  std::deque<ScriptKey> keys;

 protected:
  void EndProgram(int code) override;

 private:
  struct OpenFile {
    std::string name;                     // upper case
    const std::string* memory = nullptr;  // a file held in memory, else the folder's
    int folder_handle = -1;
    std::size_t pos = 0;
  };
  const DosFault* FaultFor(const std::string& name) const;

  long TakePrinterBytes(const uint8_t* bytes, std::size_t count);

  unsigned retrace_phase_ = 0;
  std::optional<long> stall_began_;  // on the virtual clock
  std::unique_ptr<FolderSource> folder_;
  std::map<std::string, std::string> memory_files_;
  std::map<std::string, DosFault> faults_;
  std::map<int, OpenFile> open_files_;
  int next_handle_ = 5;  // DOS hands out 5 and up; 0 to 4 are the standard devices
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
