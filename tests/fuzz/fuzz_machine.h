// For the fuzz targets: a hosted PC with no outside world. Its disk holds
// one file in memory, read back in pieces of a chosen size, as a slow or
// odd source would hand it over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/video_bios.h"

namespace qvd::fuzz {

// Where the program would end it throws ProgramEnded, and where it would
// wait for a key KeysRanOut.
class FuzzMachine : public Machine {
 public:
  FuzzMachine() { ResetVideoState(*this, video_); }

  // The disk's one file; each read gives at most `piece` bytes (0: all asked).
  void SetFile(std::string_view dos_name, std::string_view bytes, std::size_t piece = 0) {
    name_ = dos_name;
    bytes_ = bytes;
    piece_ = piece;
  }

  void VideoBios(Regs& r) override { AnswerVideoBios(*this, video_, r); }
  uint8_t ReadPort(uint16_t) override { return 0x09; }
  PcKey ReadKey() override { throw KeysRanOut{}; }
  bool KeyWaiting() override { return false; }
  void Pause(int) override {}
  void Beep() override {}
  void PrinterBios(Regs& r) override { r.set_ah(0x90); }
  int PrinterOpen() override { return 0; }
  int PrinterWrite(const uint8_t*, std::size_t) override { return 0; }
  int DosOpen(std::string_view dos_name, int& handle) override {
    if (dos_name != name_) return 2;
    at_ = 0;
    handle = 5;
    return 0;
  }
  int DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override {
    if (handle != 5) std::abort();
    got = std::min(want, bytes_.size() - at_);
    if (piece_ > 0) got = std::min(got, piece_);
    if (got > 0) std::memcpy(buffer, bytes_.data() + at_, got);
    at_ += got;
    return 0;
  }
  int DosClose(int handle) override { return handle == 5 ? 0 : 103; }
  std::size_t HeapLimit() override { return heap_limit; }
  void StdoutWrite(std::string_view) override {}

  std::size_t heap_limit = 64u << 20;

 protected:
  void EndProgram(int code) override { throw ProgramEnded{code}; }

 private:
  VideoProfile video_;
  std::string_view name_;
  std::string_view bytes_;
  std::size_t piece_ = 0;
  std::size_t at_ = 0;
};

// The lines of a DOS text as the line rules say, each cut to `limit`: CR
// or a lone LF ends a line, an LF right after a CR belongs to it, Ctrl-Z
// or the end of the bytes ends the text.
inline std::vector<std::string> DosLinesModel(std::string_view bytes, std::size_t limit) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1A') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\x1A') {
      if (line.size() < limit) line += bytes[i];
      ++i;
    }
    lines.push_back(line);
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

// Fails the run (libFuzzer keeps the input) when `ok` does not hold.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace qvd::fuzz
