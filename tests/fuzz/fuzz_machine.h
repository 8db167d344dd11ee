// For the fuzz targets: a hosted PC with no outside world, and a disk folder
// in a temporary directory that lives as long as the process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/video_bios.h"

namespace qvd::fuzz {

// Thrown where the program would end or wait for a key.
struct Stopped {
  int code;
};

class FuzzMachine : public Machine {
 public:
  explicit FuzzMachine(std::filesystem::path dir) : Machine(std::move(dir)) {
    ResetVideoState(*this, video_);
  }
  void VideoBios(Regs& r) override { AnswerVideoBios(*this, video_, r); }
  uint8_t ReadPort(uint16_t) override { return 0x09; }
  PcKey ReadKey() override { throw Stopped{-1}; }
  bool KeyWaiting() override { return false; }
  void Pause(int) override {}
  void Beep() override {}
  void PrinterBios(Regs& r) override { r.set_ah(0x90); }
  int PrinterOpen() override { return 0; }
  int PrinterWrite(const uint8_t*, std::size_t) override { return 0; }
  std::size_t HeapLimit() override { return heap_limit; }
  void StdoutWrite(std::string_view) override {}

  std::size_t heap_limit = 64u << 20;

 protected:
  void EndProgram(int code) override { throw Stopped{code}; }

 private:
  VideoProfile video_;
};

// The folder the targets write their disk files into.
inline const std::filesystem::path& DiskDir() {
  static const std::filesystem::path dir = [] {
    std::string name = (std::filesystem::temp_directory_path() / "qvd-fuzz-XXXXXX").string();
    if (!::mkdtemp(name.data())) std::abort();
    return std::filesystem::path(name);
  }();
  return dir;
}

// Writes a file of the disk with exactly these bytes.
inline void WriteDiskFile(const char* name, std::string_view bytes) {
  const std::string path = (DiskDir() / name).string();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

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
