// The scripted machine: keys from a script, answers from settings, a record
// of what the program did.
#include "scripted_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/io_errors.h"
#include "common/types.h"
#include "host/printer/printer_stall.h"
#include "shell/program.h"

namespace qvd {

namespace {

// Stands in for the PC under a test: input comes from queued keys, answers come from settings and
// files, and effects pile up in public fields that the test reads afterwards. File names are
// upper-cased on entry, so File, Fail and DosOpen meet on the same map key. DosOpen issues a
// handle whose record holds the position that DosRead advances and DosClose discards. Time is the
// field clock_ms, moved by reads and printer waits, never by real sleeping. Exit and an exhausted
// script leave the program as exceptions, which the two Run functions turn into return values.
std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

}  // namespace

// folder_ stays null here, which DosOpen takes to mean that a name not held in memory does not
// exist.
ScriptedMachine::ScriptedMachine() { ResetVideoState(*this, video); }

ScriptedMachine::ScriptedMachine(std::filesystem::path disk_dir)
    : folder_(std::make_unique<FolderSource>(std::move(disk_dir))) {
  ResetVideoState(*this, video);
}

ScriptedMachine& ScriptedMachine::File(std::string_view dos_name, std::string_view bytes) {
  memory_files_[Upper(dos_name)] = std::string(bytes);
  return *this;
}

ScriptedMachine& ScriptedMachine::Fail(std::string_view dos_name, DosFault fault) {
  faults_[Upper(dos_name)] = fault;
  return *this;
}

const DosFault* ScriptedMachine::FaultFor(const std::string& name) const {
  const auto found = faults_.find(name);
  return found == faults_.end() ? nullptr : &found->second;
}

int ScriptedMachine::DosOpen(std::string_view dos_name, int& handle) {
  OpenFile file{Upper(dos_name)};
  // Faults come before any lookup, so a name that exists nowhere can still fail with a chosen
  // code. A failed open uses up no handle.
  if (const DosFault* fault = FaultFor(file.name); fault && fault->open) return fault->open;
  if (const auto memory = memory_files_.find(file.name); memory != memory_files_.end()) {
    // The record points into memory_files_ instead of copying; std::map keeps its values in place
    // when other names are added.
    file.memory = &memory->second;
  } else if (!folder_) {
    return DosFileNotFound;
  } else if (const int code = folder_->Open(dos_name, file.folder_handle); code != IoOk) {
    return code;
  }
  handle = next_handle_++;
  open_files_[handle] = file;
  return IoOk;
}

bool ScriptedMachine::EscapePressed() {
  if (!keys_reach_work) return false;
  const auto esc = std::find_if(keys.begin(), keys.end(), [](const ScriptKey& k) {
    return k.key.ch == KeyEsc && k.key.scan == 0;
  });
  if (esc == keys.end()) return false;
  // Keys queued before the ESC are dropped with it: of a, ESC, b only b remains. Without an ESC
  // the script stays untouched.
  keys.erase(keys.begin(), esc + 1);
  return true;
}

int ScriptedMachine::DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) {
  got = 0;
  // The clock and on_read come first, so even a read on an unknown handle takes time and runs the
  // hook.
  clock_ms += ms_per_read;
  if (on_read) on_read();
  const auto open = open_files_.find(handle);
  if (open == open_files_.end()) return RtFileNotOpen;
  OpenFile& file = open->second;
  if (const DosFault* fault = FaultFor(file.name); fault && fault->read) {
    if (file.pos >= fault->read_after) return fault->read;
    // Shortens the read so that it stops exactly at the fault. With read_after 100 and reads of
    // 64, the calls give 64 bytes, then 36, then the error.
    want = std::min(want, fault->read_after - file.pos);
  }
  if (!file.memory) {
    const int code = folder_->Read(file.folder_handle, buffer, want, got);
    // The folder keeps its own read position; pos is counted here so that read_after works for its
    // files too.
    file.pos += got;
    return code;
  }
  got = std::min(want, file.memory->size() - file.pos);
  std::memcpy(buffer, file.memory->data() + file.pos, got);
  file.pos += got;
  return IoOk;
}

int ScriptedMachine::DosClose(int handle) {
  const auto open = open_files_.find(handle);
  if (open == open_files_.end()) return RtFileNotOpen;
  // Copied because the erase destroys the record, while the name and folder handle are still
  // needed below.
  const OpenFile file = open->second;
  open_files_.erase(open);
  const int code = file.memory ? IoOk : folder_->Close(file.folder_handle);
  // The fault is applied after the real close, so the handle is released even when the program is
  // told that closing failed.
  if (const DosFault* fault = FaultFor(file.name); fault && fault->close) return fault->close;
  return code;
}

ScriptedMachine& ScriptedMachine::Key(uint8_t ch, int hidden_polls) {
  keys.push_back({PcKey{ch, 0}, hidden_polls});
  return *this;
}

ScriptedMachine& ScriptedMachine::Scan(uint8_t scan, int hidden_polls) {
  keys.push_back({PcKey{0, scan}, hidden_polls});
  return *this;
}

ScriptedMachine& ScriptedMachine::Text(std::string_view chars) {
  for (char c : chars) Key(static_cast<uint8_t>(c));
  return *this;
}

void ScriptedMachine::VideoBios(Regs& r) { AnswerVideoBios(*this, video, r); }

uint8_t ScriptedMachine::ReadPort(uint16_t port) {
  ++port_reads;
  if (port != DisplayStatusPort) return 0xFF;
  return DisplayStatus(retrace_phase_);
}

PcKey ScriptedMachine::ReadKey() {
  const uint8_t* page = ShownPage();
  // The page is saved before the script is checked, so the screen at the wait that ran out of keys
  // is recorded as well.
  key_pages.emplace_back(page, page + PageBytes);
  if (keys.empty()) throw KeysRanOut{};
  const PcKey key = keys.front().key;
  keys.pop_front();
  return key;
}

bool ScriptedMachine::KeyWaiting() {
  if (keys.empty()) return false;
  // With hidden_polls 2 the answers are false, false, true. ReadKey ignores the count and takes
  // the key at once.
  if (keys.front().hidden_polls > 0) {
    --keys.front().hidden_polls;
    return false;
  }
  return true;
}

void ScriptedMachine::Pause(int delay_ms) {
  pauses.push_back(delay_ms);
  if (on_pause) on_pause(delay_ms);
}

void ScriptedMachine::PrinterBios(Regs& r) {
  // Other functions leave the registers as they were and are not recorded.
  if (r.ah() == 0x02) {
    printer_status_ports.push_back(r.dx);
    r.set_ah(printer_status);
  }
}

int ScriptedMachine::PrinterWrite(const uint8_t* bytes, std::size_t count) {
  if (printer_write_error) return printer_write_error;
  if (!printer_stall) {
    printer.insert(printer.end(), bytes, bytes + count);
    return 0;
  }
  StallRules rules;
  rules.now = [this] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms));
  };
  // Each wait moves the virtual clock 10 ms, which is how a stall of limited length comes to its
  // end.
  rules.wait = [this] { clock_ms += 10; };
  return WriteThroughStalls(
      bytes, count, [this](const uint8_t* b, std::size_t n) { return TakePrinterBytes(b, n); },
      rules, RtDeviceWriteFault);
}

// What the stalling printer takes of a write now.
long ScriptedMachine::TakePrinterBytes(const uint8_t* bytes, std::size_t count) {
  const PrinterStall& stall = *printer_stall;
  std::size_t take = count;
  const bool over =
      stall_began_ && stall.stall_ms >= 0 && clock_ms - *stall_began_ >= stall.stall_ms;
  // With after_bytes 10 and 8 bytes printed, a write of 4 has 2 taken. The next attempt gets 0,
  // and that is when the stall and its clock begin.
  if (!over && printer.size() + count > stall.after_bytes) {
    take = stall.after_bytes > printer.size() ? stall.after_bytes - printer.size() : 0;
    if (take == 0 && !stall_began_) {
      stall_began_ = clock_ms;
      // The key joins the end of the queue, behind whatever the script still holds.
      if (stall.key) keys.push_back({*stall.key, 0});
    }
  }
  printer.insert(printer.end(), bytes, bytes + take);
  return static_cast<long>(take);
}

void ScriptedMachine::EndProgram(int code) {
  exit_code = code;
  throw ProgramEnded{code};
}

// KeysRanOut is not caught here and passes on to the caller.
std::optional<int> CatchExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnded& e) {
    return e.code;
  }
  return std::nullopt;
}

std::optional<int> RunScripted(Program& program) {
  try {
    RunProgram(program);
  } catch (const ProgramEnded& e) {
    return e.code;
  } catch (const KeysRanOut&) {
    ADD_FAILURE() << "the program waited for a key the script does not have";
  }
  return std::nullopt;
}

}  // namespace qvd

namespace qvd {

std::optional<int> RunUntilScriptEnds(Program& program) {
  try {
    RunProgram(program);
  } catch (const ProgramEnded& e) {
    return e.code;
  } catch (const KeysRanOut&) {
  }
  return std::nullopt;
}

}  // namespace qvd
