// The hosted PC: what the program's subsystems see of the machine they run on.
//
// Video memory and the BIOS data area are plain bytes that the screen layer and
// the console write into directly, one store per cell, as on the PC. Everything
// that needs the outside world (BIOS services, ports, keyboard, clock, speaker,
// printer, the disk's files, standard output, exit) goes through the virtual
// calls below. Four machines realise it:
// - the terminal machine (host/terminal/terminal_machine.h), the program's own,
//   on a Linux terminal;
// - the check machine (check/check_machine.h), on which --check runs the
//   menu's procedures with no terminal;
// - the scripted machine of the tests (tests/testkit/scripted_machine.h);
// - the fuzz machine of the fuzz targets (tests/fuzz/fuzz_machine.h).
// The terminal and check machines serve the DOS file calls from a DiskSource
// (pc/disk_machine.h). Each runs the program inside a caller, and unwinds back
// to it with ProgramEnded (and, in the tests, KeysRanOut) below: the caller
// does what comes after the program's end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "pc/line_memory.h"

namespace qvd {

// The PC's general registers as a BIOS call sees them.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

// A key as the PC keyboard BIOS delivers it: a character, or character 0 and
// the key's scan code.
struct PcKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

constexpr uint16_t MonoSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;
// Each adapter's text buffer; the program pages through the first 4096 bytes.
constexpr std::size_t VideoBufferBytes = 16384;

// The text page: 80 x 25 cells of a code byte and an attribute byte, 160
// bytes a row, and the 4096 bytes the window stack saves and restores.
constexpr int PageRows = 25;
constexpr int PageColumns = 80;
constexpr int RowBytes = PageColumns * 2;  // fixed, not taken from the BIOS
constexpr std::size_t PageBytes = 4096;

// The segment of the page a text mode shows: B000h for mode 7 (monochrome),
// B800h for the others.
constexpr uint16_t SegmentForMode(uint8_t mode) { return mode == 7 ? MonoSegment : ColourSegment; }

// Offsets into the BIOS data area at segment 0040h.
constexpr std::size_t BiosVideoMode = 0x49;    // current video mode
constexpr std::size_t BiosColumns = 0x4A;      // screen width in columns
constexpr std::size_t BiosCursorCol = 0x50;    // page 0 cursor column, 0-based
constexpr std::size_t BiosCursorRow = 0x51;    // page 0 cursor row, 0-based
constexpr std::size_t BiosCursorEnd = 0x60;    // cursor shape, end scan line
constexpr std::size_t BiosCursorStart = 0x61;  // cursor shape, start scan line

// The display status port; bit 0 is horizontal, bit 3 vertical retrace.
constexpr uint16_t DisplayStatusPort = 0x3DA;

// Thrown by a machine's EndProgram, with the exit code, back to the caller
// that ran the program; and by a wait for a key the caller did not give.
struct ProgramEnded {
  int code;
};
struct KeysRanOut {};

class Machine {
 public:
  Machine() {
    mono_.fill(0);
    colour_.fill(0);
    bios_data_.fill(0);
  }
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Video memory at segment B000h or B800h; nullptr for any other segment.
  uint8_t* Video(uint16_t segment) {
    if (segment == MonoSegment) return mono_.data();
    if (segment == ColourSegment) return colour_.data();
    return nullptr;
  }
  uint8_t& BiosData(std::size_t offset) { return bios_data_[offset & 0xFF]; }
  // The page the current video mode shows.
  uint8_t* ShownPage() { return Video(SegmentForMode(BiosData(BiosVideoMode))); }

  virtual void VideoBios(Regs& r) = 0;          // INT 10h
  virtual uint8_t ReadPort(uint16_t port) = 0;  // IN from an I/O port
  virtual PcKey ReadKey() = 0;                  // waits for a key
  virtual bool KeyWaiting() = 0;                // a key is ready; none is taken
  virtual void Pause(int delay_ms) = 0;
  virtual void Beep() = 0;  // the speaker, for BEL

  virtual void PrinterBios(Regs& r) = 0;  // INT 17h
  // The LPT1 device: 0, or the runtime's I/O error code of the failure.
  virtual int PrinterOpen() = 0;
  virtual int PrinterWrite(const uint8_t* bytes, std::size_t count) = 0;

  // DOS file services on the current disk (see pc/disk_source.h): open by
  // DOS name for reading, with a DOS error number; read and close, with the
  // runtime's error codes.
  virtual int DosOpen(std::string_view dos_name, int& handle) = 0;
  virtual int DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) = 0;
  virtual int DosClose(int handle) = 0;

  // A look outside, made by work that runs long without waiting (reading a
  // large file, between its blocks): a machine may end the program here as
  // it would at a wait, on an ending signal or a lost terminal. Cheap enough
  // to call often.
  virtual void Poll() {}
  // Work that ESC may stop (loading the README) asks this between its
  // blocks: true when ESC has been pressed; the ESC and the keys typed
  // before it are taken, the keys after it stay.
  virtual bool EscapePressed() { return false; }
  // Milliseconds on the machine's clock (a virtual one in tests), for work
  // that says how far it has come once it runs long.
  virtual long ClockMs() { return 0; }

  // Bytes the viewer's line list may hold at most.
  virtual std::size_t HeapLimit() = 0;
  // The memory of one viewing's line list: the host's on the machines that
  // have it, else the C++ heap.
  virtual std::unique_ptr<LineMemory> NewReadmeMemory() {
    return std::make_unique<HeapLineMemory>();
  }

  // DOS standard output, outside the screen page (the runtime error line).
  virtual void StdoutWrite(std::string_view text) = 0;
  // Ends the program with an exit code. It does not return to the caller.
  [[noreturn]] void Exit(int code) {
    EndProgram(code);
    std::abort();  // a machine's EndProgram never returns
  }

 protected:
  // Ends the program: unwinds to the caller that ran it (ProgramEnded).
  // Must not return.
  virtual void EndProgram(int code) = 0;

 private:
  std::array<uint8_t, VideoBufferBytes> mono_;
  std::array<uint8_t, VideoBufferBytes> colour_;
  std::array<uint8_t, 256> bios_data_;
};

}  // namespace qvd
