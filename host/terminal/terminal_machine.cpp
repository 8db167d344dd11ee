// The terminal machine: the hosted PC's calls answered on a Linux terminal.
#include "host/terminal/terminal_machine.h"

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <curses.h>

#include "host/memory/memory_bounds.h"
#include "host/printer/printer_factory.h"

namespace qvd {

namespace {

// How long the end waits for the terminal's last answers.
constexpr std::chrono::milliseconds AnswerWaitAtEnd{500};

// A long piece of work looks for signals and the terminal this often, and
// for ESC where ESC may stop it.
constexpr long PollEveryMs = 20;
// Work that has gone on this long without a wait has the terminal brought up
// to date with what it writes on the page (how far it has come).
constexpr long ShowDuringWorkMs = 250;

// A clock read that costs next to nothing, good to a few milliseconds.
long CoarseNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Stops the process as Ctrl-Z does; returns once it is continued. SIGTSTP is
// blocked (it is read from the signal descriptor): it is sent again with its
// default action and let through, and blocked again after.
void StopUntilContinued() {
  struct sigaction stop {
  }, before{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &before);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  kill(getpid(), SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &before, nullptr);
}

}  // namespace

namespace {

// Each line the printer has for the user, on standard error once the
// terminal has been given back.
void SayOnStderr(const std::string& line) { std::fprintf(stderr, "qvdmenu: %s\n", line.c_str()); }

}  // namespace

TerminalMachine::TerminalMachine(std::unique_ptr<DiskSource> disk,
                                 const std::string& printer_destination,
                                 PrintModuleGetter print_module)
    : DiskMachine(std::move(disk)) {
  PrinterPortOptions options;
  options.print_module = std::move(print_module);
  // Printing starts only after Start has taken the terminal.
  options.give_up_stalled_write = [this] { return StopDuringWrite(); };
  options.say = SayOnStderr;
  printer_ = OpenPrinterPort(printer_destination, options);
  ResetVideoState(*this, video_);
}

TerminalMachine::~TerminalMachine() { view_.Close(); }

bool TerminalMachine::Start(std::string& error) {
  if (!input_.CatchSignals()) {
    error = "cannot take over the ending signals";
    return false;
  }
  if (!view_.Open(error, palette_, [this](int fd) { return input_.WaitWritable(fd); })) {
    return false;
  }
  input_.LearnKeys();
  // The work the program does from here counts from now: the first page
  // is sent when the program first waits, not at its first file read.
  waited_ms_ = CoarseNowMs();
  if (view_.Monochrome()) {
    // A terminal without colours is a monochrome display: the BIOS reports
    // mode 7 and an MDA's answers, and the page lives at B000h.
    video_ = VideoProfile{VideoCard::Mda, 7, true};
    ResetVideoState(*this, video_);
  }
  return true;
}

// Asked by a printer write that is held up: what the terminal has sent is
// decoded into the key queue by a read that does not wait, so no key is lost
// and none ends the write; only an ending signal does.
bool TerminalMachine::StopDuringWrite() {
  const bool stop = input_.Fill(0) == TerminalInput::Wait::Stop;
  if (!stop) JobControl();
  return stop;
}

void TerminalMachine::JobControl() {
  bool redraw = input_.TakeContinued();
  if (input_.TakeSuspend()) {
    TakeLastAnswers();  // else the shell reads them as typed
    view_.Suspend();
    StopUntilContinued();
    input_.Check();  // reads the SIGCONT that continued the process
    input_.TakeContinued();
    redraw = true;
  }
  if (!redraw) return;
  view_.Resume();
  BringUpToDate();
}

void TerminalMachine::WithTerminalGivenBack(const std::function<void()>& work) {
  TakeLastAnswers();  // else the other program reads them as typed
  view_.Suspend();
  work();
  // What was typed at the terminal meanwhile was meant for the other
  // program, not for the page that comes back.
  tcflush(STDIN_FILENO, TCIFLUSH);
  view_.Resume();
  BringUpToDate();
}

void TerminalMachine::BringUpToDate(bool may_hold) {
  update_held_ = may_hold && view_.Behind(TerminalView::Clock::now());
  if (update_held_) return;
  view_.Update(ShownPage(), CursorHidden(*this), BiosData(BiosCursorRow), BiosData(BiosCursorCol));
  // Keys typed at the notice would act on a page no one sees.
  input_.DropKeys(view_.NoticeShown());
}

void TerminalMachine::AfterWait(TerminalInput::Wait wait) {
  view_.Answered(input_.TakeAnswers());
  JobControl();
  if (input_.TakeResized()) {
    if (view_.NoticeShown()) input_.TakeAll();  // typed at the notice: dropped with it
    view_.Invalidate();
    BringUpToDate();
  }
  if (wait == TerminalInput::Wait::Stop) {
    stopped_ = true;
    Exit(input_.StopCode());
  }
}

// Answers still on their way would reach the shell after the program, or
// while it is stopped:
// they are waited for, a short while, and read, also when a signal ends the
// program and whatever keys are queued.
void TerminalMachine::TakeLastAnswers() {
  const auto until = TerminalView::Clock::now() + AnswerWaitAtEnd;
  while (view_.IsOpen()) {
    input_.TakeAll();
    view_.Answered(input_.TakeAnswers());
    if (view_.Unanswered() == 0 || view_.Stalled()) break;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - TerminalView::Clock::now());
    if (left.count() <= 0 || !input_.AwaitInput(static_cast<int>(left.count()))) break;
  }
}

void TerminalMachine::VideoBios(Regs& r) { AnswerVideoBios(*this, video_, r); }

uint8_t TerminalMachine::ReadPort(uint16_t port) {
  if (port != DisplayStatusPort) return 0xFF;
  return DisplayStatus(retrace_phase_);
}

// Keys that have already arrived come first: while one waits, the page it
// will change is not sent, so the terminal skips ahead to the page the keys
// lead to. Without keys the page is sent, unless the terminal is still
// showing an earlier one; then it goes once the terminal answers.
PcKey TerminalMachine::ReadKey() {
  if (!input_.HasKey()) input_.TakeWaiting();
  if (!input_.HasKey()) BringUpToDate(true);
  while (!input_.HasKey()) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    std::optional<steady_clock::time_point> wake = printer_->Idle();
    if (update_held_ && (!wake || view_.BehindUntil() < *wake)) wake = view_.BehindUntil();
    int timeout_ms = -1;
    if (wake) timeout_ms = static_cast<int>(ceil<milliseconds>(*wake - now).count());
    AfterWait(input_.Fill(timeout_ms < 0 && wake ? 0 : timeout_ms));
    if (update_held_ && !input_.HasKey()) BringUpToDate(true);
  }
  waited_ms_ = CoarseNowMs();
  return input_.TakeKey();
}

bool TerminalMachine::KeyWaiting() {
  waited_ms_ = CoarseNowMs();
  if (!input_.HasKey()) AfterWait(input_.Fill(0));
  if (input_.HasKey()) return true;
  BringUpToDate(true);
  return false;
}

// A stop (Ctrl-Z) cuts the sleep short; the rest is slept after the resume.
void TerminalMachine::Pause(int delay_ms) {
  BringUpToDate();
  const long until = ClockMs() + delay_ms;
  do {
    AfterWait(input_.Sleep(static_cast<int>(until - ClockMs())));
  } while (ClockMs() < until);
  waited_ms_ = CoarseNowMs();
}

void TerminalMachine::Poll() {
  const long now = CoarseNowMs();
  if (now < next_poll_ms_) return;
  next_poll_ms_ = now + PollEveryMs;
  AfterWait(input_.Check());
  if (now - waited_ms_ >= ShowDuringWorkMs) BringUpToDate(true);
}

bool TerminalMachine::EscapePressed() {
  const long now = CoarseNowMs();
  if (now < next_escape_look_ms_) return false;
  next_escape_look_ms_ = now + PollEveryMs;
  return input_.TakeThroughEscape();
}

long TerminalMachine::ClockMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void TerminalMachine::Beep() { view_.Beep(); }

void TerminalMachine::PrinterBios(Regs& r) {
  if (r.ah() == 0x02) r.set_ah(printer_->Status());
}

int TerminalMachine::PrinterWrite(const uint8_t* bytes, std::size_t count) {
  const int code = printer_->Write(bytes, count);
  if (code != 0 && input_.StopCode() != 0) {
    // Given up for an ending signal: the program ends as the signal says.
    stopped_ = true;
    Exit(input_.StopCode());
  }
  return code;
}

std::size_t TerminalMachine::HeapLimit() { return ReadmeHeapLimit(); }

// The program's end unwinds to the caller, who ends the run with Finish.
void TerminalMachine::EndProgram(int code) { throw ProgramEnded{code}; }

// Gives the terminal back, then leaves what the program last showed readable
// below the shell's prompt: its standard output if it wrote any (the runtime
// error line), else the text of the page. Then the printer ends its jobs
// (waiting a bounded time for the print service, saying for which job) and
// each job gets a line on standard error, as lp gives, with why the printer
// failed if it did for a reason of the host.
void TerminalMachine::Finish() {
  if (finished_) return;
  finished_ = true;
  if (view_.IsOpen() && !stopped_) {
    view_.Update(ShownPage(), CursorHidden(*this), BiosData(BiosCursorRow), BiosData(BiosCursorCol),
                 false);
  }
  TakeLastAnswers();
  view_.Close();
  if (!stdout_text_.empty()) {
    std::fwrite(stdout_text_.data(), 1, stdout_text_.size(), stdout);
  } else if (!stopped_) {
    std::fputs(ExitText(ShownPage(), view_.Utf8()).c_str(), stdout);
  }
  std::fflush(stdout);
  printer_->Finish();
  for (const std::string& line : printer_->Report()) SayOnStderr(line);
  // A printer that could not print for a reason of this host (no font, no
  // module) only read as "off" inside the menu; say why.
  if (const std::string problem = printer_->Problem(); !problem.empty()) {
    SayOnStderr("printer: " + problem);
  }
  // A print service queue that was not there to print on, named as given.
  if (const std::string unready = printer_->Unready(); !unready.empty()) {
    SayOnStderr("printer " + unready);
  }
  std::fflush(stderr);
}

}  // namespace qvd
