// The check machine: the hosted PC with no terminal, on which the checker
// runs the menu's own procedures. Keys come from a short list the checker
// sets before each step, the printer is ready and counts what is sent to
// it, and an exit unwinds back to the checker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/held_files.h"
#include "check/printed_sheets.h"
#include "host/disk/listed_disk.h"
#include "host/memory/mapped_line_memory.h"
#include "pc/disk_machine.h"
#include "pc/video_bios.h"

namespace qvd {

// The most bytes the checker reads from one file, whatever the viewer or the
// printer would read: a README or manual far beyond any a disk holds (a
// long run of bytes with no line end, a hole in a sparse file) is looked at
// only this far.
constexpr std::size_t CheckReadCeiling = std::size_t{64} << 20;

// Exit throws ProgramEnded (a missing DISKID.QVD, or FatalIoStop); a wait
// for a key the checker did not give throws KeysRanOut.
class CheckMachine : public DiskMachine {
 public:
  // A disk folder of the host, read by the folder source as the menu reads it.
  CheckMachine(const std::filesystem::path& folder, std::size_t heap_limit);
  // An archive or an image, as OpenDisk opened it.
  CheckMachine(std::unique_ptr<ListedDisk> disk, std::size_t heap_limit);

  // The name a file has on the disk, for a DOS name that opens (any case).
  std::string NameOnDisk(std::string_view dos_name);

  std::deque<PcKey> keys;  // answered in order, then KeysRanOut
  // What was written to LPT1, counted as it comes: the bytes, and the pages
  // that get print on them (a form feed ends a page; one on which nothing
  // but line ends and codes was sent is fed through blank).
  uint64_t printed_bytes = 0;
  int printed_pages = 0;
  bool page_inked = false;  // the page being printed has print on it
  PrintedSheets sheets;     // what fed each sheet, and which came out wrong
  std::string stdout_text;  // what the program wrote on standard output
  // The most bytes one file gives: reading stops there as at its end.
  std::size_t ReadCeiling() const { return files_.ceiling(); }
  void SetReadCeiling(std::size_t ceiling) { files_.set_ceiling(ceiling); }
  // Whether a file had more than the ceiling since the last call; clears it.
  bool TakeCeilingReached() { return files_.TakeCeilingReached(); }
  // Whether a file opens (0, or its DOS error), without reading it.
  int OpenError(std::string_view dos_name) { return files_.OpenError(dos_name); }
  // What the reads found damaged in the disk's bytes (DiskSource::Damage).
  std::string Damage() { return disk().Damage(); }

  void VideoBios(Regs& r) override { AnswerVideoBios(*this, video_, r); }
  uint8_t ReadPort(uint16_t port) override;
  PcKey ReadKey() override;
  bool KeyWaiting() override { return false; }
  void Pause(int) override {}
  void Beep() override {}
  void PrinterBios(Regs& r) override;
  int PrinterOpen() override { return 0; }
  int PrinterWrite(const uint8_t* bytes, std::size_t count) override;
  int DosOpen(std::string_view dos_name, int& handle) override;
  int DosRead(int handle, uint8_t* buffer, std::size_t want, std::size_t& got) override;
  int DosClose(int handle) override;
  std::size_t HeapLimit() override { return heap_limit_; }
  std::unique_ptr<LineMemory> NewReadmeMemory() override {
    return std::make_unique<MappedLineMemory>();
  }
  void StdoutWrite(std::string_view text) override { stdout_text += text; }

 protected:
  void EndProgram(int code) override { throw ProgramEnded{code}; }

 private:
  std::string LookUpName(std::string_view dos_name);

  std::filesystem::path folder_;  // a folder disk's folder
  ListedDisk* listed_ = nullptr;  // an archive or image disk
  VideoProfile video_;
  std::size_t heap_limit_;
  bool retrace_ = false;
  // Each file is read from the disk once, whatever the checker asks of it.
  HeldFiles files_{disk(), CheckReadCeiling};
  std::map<std::string, std::string> names_;  // NameOnDisk's answers, by key
};

}  // namespace qvd
