// The terminal machine: the hosted PC on a Linux terminal.
//
// It presents a VGA in colour text mode 3, or an MDA in mode 7 on a terminal
// without colours. The page at B800h (B000h in mode 7) is shown through ncursesw and brought up to
// date whenever the program waits: for a key (unless keys are waiting), in KeyWaiting, in Pause,
// and at the end. Keys come from the terminal as PC key codes; LPT1 is the printer port of
// --printer. The program's Exit unwinds to the caller with ProgramEnded, as on
// the other machines; the caller then ends the run with Finish.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/memory/mapped_line_memory.h"
#include "host/printer/printer_options.h"
#include "host/printer/printer_port.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_view.h"
#include "pc/disk_machine.h"
#include "pc/video_bios.h"

namespace qvd {

class TerminalMachine : public DiskMachine {
 public:
  // The DOS file calls read `disk` (a folder, an archive or an image); LPT1 is
  // the --printer destination, its PDF and print service printers those of
  // `print_module`.
  TerminalMachine(std::unique_ptr<DiskSource> disk, const std::string& printer_destination,
                  PrintModuleGetter print_module);
  ~TerminalMachine() override;

  // Takes the terminal. On failure says why in `error`; the terminal is then
  // as it was.
  bool Start(std::string& error);
  // The colours the page is shown in (before Start).
  void SetPalette(Palette palette) { palette_ = palette; }
  // Ends the run once the program has ended (its Exit unwinds to the caller
  // with ProgramEnded): the terminal given back with the last page readable
  // below the prompt, then the printer's jobs ended and reported on standard
  // error. Once; the caller then does what comes after the menu.
  void Finish();
  // Runs `work` (another program, in the foreground of this terminal) with
  // the terminal given back as Ctrl-Z gives it, then takes it back as fg
  // does, with the whole page drawn again.
  void WithTerminalGivenBack(const std::function<void()>& work);

  void VideoBios(Regs& r) override;
  uint8_t ReadPort(uint16_t port) override;
  PcKey ReadKey() override;
  bool KeyWaiting() override;
  void Pause(int delay_ms) override;
  void Beep() override;
  void PrinterBios(Regs& r) override;
  int PrinterOpen() override { return 0; }
  int PrinterWrite(const uint8_t* bytes, std::size_t count) override;
  void Poll() override;
  bool EscapePressed() override;
  long ClockMs() override;
  std::size_t HeapLimit() override;
  std::unique_ptr<LineMemory> NewReadmeMemory() override {
    return std::make_unique<MappedLineMemory>();
  }
  void StdoutWrite(std::string_view text) override { stdout_text_ += text; }

 protected:
  void EndProgram(int code) override;

 private:
  // Sends the page to the terminal. A key wait lets it be held while the
  // terminal is behind (`may_hold`): the page is sent once it has caught up.
  void BringUpToDate(bool may_hold = false);
  // Redraws after a resize; ends the program on a signal or a lost terminal.
  void AfterWait(TerminalInput::Wait wait);
  bool StopDuringWrite();
  // Ctrl-Z and fg: the terminal given back and the process stopped; once
  // continued, the terminal taken again and the whole page drawn.
  void JobControl();
  void TakeLastAnswers();

  VideoProfile video_;
  TerminalInput input_;
  TerminalView view_;
  std::unique_ptr<PrinterPort> printer_;
  std::string stdout_text_;
  bool stopped_ = false;      // ended by a signal: nothing to print after
  bool update_held_ = false;  // the terminal has not been sent the page
  bool finished_ = false;
  unsigned retrace_phase_ = 0;
  long next_poll_ms_ = 0;
  long next_escape_look_ms_ = 0;
  long waited_ms_ = 0;  // when the program last waited (for a key, a pause), or started
  Palette palette_ = Palette::Vga;
};

}  // namespace qvd
