// The pseudo-terminal and emulator harness of the tests and benchmarks.
#include "pty_terminal.h"

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "pc/cp437.h"

namespace qvd {

namespace {

int SentColour(const VTermColor& colour, bool foreground) {
  // Asked first because libvterm marks a default colour with a flag beside its type, so it would
  // also pass as an ordinary palette or RGB colour below.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  // Bit 24 keeps 24-bit colours apart from palette indexes: exact black is 0x1000000, not entry 0.
  return 0x1000000 | colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

// The VGA's 16 colours in the theme's order (1 red, 4 blue): the xterm
// palette entries nearest them, and their exact values.
constexpr int VgaEntries[16] = {16,  124, 34, 130, 19, 127, 37, 248,
                                240, 203, 83, 227, 63, 207, 87, 231};
// Same order as VgaEntries, since ShownColour reads both with one index.
constexpr int VgaValues[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                               0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                               0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

int ShownColour(int sent) {
  // Covers -1, the default colour, as well as the 16 theme colours.
  if (sent < 16) return sent;
  for (int n = 0; n < 16; ++n) {
    // Palette entry 124 and exact AA0000h (sent as 0x1AA0000) both come out as 1, red. Palette
    // entry 200 matches neither table and becomes 456.
    if (sent == VgaEntries[n] || sent == (0x1000000 | VgaValues[n])) return n;
  }
  return 256 + (sent & 0xFFFFFF);
}

// Follows the shell's convention: a program ended by SIGKILL (9) gives 137.
int ExitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

std::string ProgramUnderTest() {
  const char* chosen = std::getenv("QVD_BINARY");
  // An empty variable counts as unset. The bare QVD_BINARY is a macro set at build time, not the
  // environment variable.
  return chosen != nullptr && *chosen != '\0' ? chosen : QVD_BINARY;
}

PtyTerminal::PtyTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  // Key presses and the emulator's answers to the program's queries both leave libvterm through
  // this callback, which writes them to the pty.
  vterm_output_set_callback(vt_, &PtyTerminal::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &PtyTerminal::OnTermProp;
  callbacks_.bell = &PtyTerminal::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Without this libvterm keeps no second screen buffer, and a program's switch to the alternate
  // screen would not show.
  vterm_screen_enable_altscreen(screen_, 1);
  // Comes after the callbacks are set, so the properties the reset sets reach OnTermProp.
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled. Otherwise the kill makes sure that the blocking waitpid returns.
  if (child_ > 0 && !status_) {
    kill(child_, SIGKILL);
    int wait_status = 0;
    waitpid(child_, &wait_status, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

bool PtyTerminal::Start(const std::string& binary, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd,
                        const std::vector<std::pair<std::string, std::string>>& env,
                        const std::vector<std::string>& unset) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  std::vector<std::string> argv_text = {binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, so it must be complete before this loop and outlive the
  // exec.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Taken before the fork so that the start-up time counts as part of the answer. On a first start
  // there is no child yet, so the write mark is -1 and AnswerWrites gives -1 until the next send.
  MarkSend();
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) return false;
  if (child_ == 0) {
    // From here the child must leave by _exit, which skips the exit handlers and stdio buffers
    // copied from the parent. A program that cannot be run therefore shows as exit status 127, not
    // as a false return from Start.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const char* name : {"LINES", "COLUMNS", "LC_ALL", "ESCDELAY", "NO_COLOR", "TERMINFO"}) {
      unsetenv(name);
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // The caller's values come after the defaults and so replace them; the removals come last and
    // win over both.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : unset) unsetenv(name.c_str());
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return true;
}

// Must run before the bytes go out, or a fast answer could fall ahead of the mark. With 500 bytes
// received at the mark and 620 later, AnswerBytes gives 120. Output still unread in the pty at
// this moment counts towards the answer.
void PtyTerminal::MarkSend() {
  writes_mark_ = WriteCalls();
  mark_ = output_.size();
  sent_at_ = Clock::now();
  // Makes AnswerMs 0 until something arrives.
  last_byte_at_ = sent_at_;
}

double PtyTerminal::AnswerMs() const {
  return std::chrono::duration<double, std::milli>(last_byte_at_ - sent_at_).count();
}

void PtyTerminal::OnOutput(const char* bytes, size_t len, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  // Bytes calls Write directly and so still gets through when the emulator is silenced.
  if (!self->silent_) self->Write(std::string_view(bytes, len));
}

int PtyTerminal::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean != 0;
  if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) ++self->title_sets_;
  return 1;
}

int PtyTerminal::OnBell(void* user) {
  ++static_cast<PtyTerminal*>(user)->bells_;
  return 1;
}

// Repeats until all is written, as the pty may take only part at a time. Any error but an
// interruption drops the rest, and after HangUp nothing is sent.
void PtyTerminal::Write(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Does at most one read. True means only that the output has not ended, not that something came;
// callers compare the size of output_ or test the screen to tell.
bool PtyTerminal::Pump(Ms timeout) {
  if (ended_) return false;
  std::size_t most = 65536;
  if (link_rate_ > 0) {
    // A slow link carries a small piece at a time, each once the last is through.
    const auto now = Clock::now();
    if (link_free_ > now) {
      const auto wait = std::min<Clock::duration>(link_free_ - now, timeout);
      std::this_thread::sleep_for(wait);
      // The timeout ran out before the link was free, so the output stays in the pty for a later
      // call.
      if (Clock::now() < link_free_) return true;
      timeout = std::max(Ms(0), std::chrono::duration_cast<Ms>(timeout - wait));
    }
    most = 16;
  }
  pollfd fd = {master_, POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  // A timeout and an interrupted poll both count as nothing having arrived; the callers loop on
  // their own deadlines.
  if (ready <= 0) return true;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, most);
  if (n > 0 && link_rate_ > 0) {
    // Time is booked from now at the earliest, so an idle link saves up no credit. At 960 bytes a
    // second a full piece of 16 bytes holds the link for about 16.7 ms.
    link_free_ = std::max(link_free_, Clock::now()) +
                 std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(static_cast<double>(n) / link_rate_));
  }
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {  // EIO once the program has closed its side
    ended_ = true;
    return false;
  }
  last_byte_at_ = Clock::now();
  output_.append(buffer, static_cast<std::size_t>(n));
  // May call OnOutput before it returns: a query in this output is answered on the pty from here.
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  vterm_screen_flush_damage(screen_);
  return true;
}

bool PtyTerminal::WaitUntil(const std::function<bool()>& done, Ms timeout, Ms quiet) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
    // Slices of 50 ms let the condition be tested again even when no output comes. At the deadline
    // or the end of output it gets one last test, since the last read may have fulfilled it.
    if (left.count() <= 0 || !Pump(std::min(left, Ms(50)))) return done();
  }
  if (quiet.count() > 0) {
    // The quiet wait uses what is left of the same timeout: if the condition holds after 4980 of
    // 5000 ms, at most about 20 ms remain. Running out here does not turn the result false.
    WaitQuiet(quiet, std::max(Ms(0), std::chrono::duration_cast<Ms>(deadline - Clock::now())));
  }
  return true;
}

bool PtyTerminal::WaitForText(std::string_view text, Ms timeout) {
  return WaitUntil([&] { return ScreenHas(text); }, timeout);
}

void PtyTerminal::WaitQuiet(Ms quiet, Ms limit) {
  const auto deadline = Clock::now() + limit;
  std::size_t seen = output_.size();
  while (Clock::now() < deadline) {
    if (!Pump(quiet)) return;
    // An unchanged size means a whole wait without output; any new piece starts the quiet span
    // again.
    if (output_.size() == seen) return;
    seen = output_.size();
  }
}

std::optional<int> PtyTerminal::WaitForExit(Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) {
    // Reading goes on while waiting, as a program blocked on a full pty could not end. After the
    // end of output this returns at once, which is why the loop sleeps below.
    Pump(Ms(20));
    int wait_status = 0;
    // Reap only once the output is drained, or the program's last words are lost.
    if (ended_ && waitpid(child_, &wait_status, WNOHANG) == child_) {
      status_ = ExitStatus(wait_status);
    } else if (ended_) {
      poll(nullptr, 0, 2);  // the program is still on its way out
    }
  }
  return status_;
}

// Leaves ended_ alone, so output still in the pty can be read afterwards. A program stuck writing
// to a full pty runs into the timeout.
std::optional<int> PtyTerminal::WaitForExitUnread(Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) {
    int wait_status = 0;
    if (waitpid(child_, &wait_status, WNOHANG) == child_) {
      status_ = ExitStatus(wait_status);
    } else {
      poll(nullptr, 0, 2);
    }
  }
  return status_;
}

int PtyTerminal::Unread() const {
  int count = 0;
  return master_ >= 0 && ioctl(master_, FIONREAD, &count) == 0 ? count : 0;
}

std::optional<struct termios> PtyTerminal::Settings() const {
  struct termios settings {};
  if (master_ < 0 || tcgetattr(master_, &settings) != 0) return std::nullopt;
  return settings;
}

void PtyTerminal::Key(VTermKey key, VTermModifier mod) {
  // Marked first because libvterm calls OnOutput, and so writes to the pty, within the next call.
  MarkSend();
  vterm_keyboard_key(vt_, key, mod);
}

void PtyTerminal::Char(uint32_t ch, VTermModifier mod) {
  MarkSend();
  vterm_keyboard_unichar(vt_, ch, mod);
}

void PtyTerminal::Bytes(std::string_view bytes) {
  MarkSend();
  Write(bytes);
}

long PtyTerminal::WriteCalls() const {
  if (child_ <= 0) return -1;
  std::ifstream io("/proc/" + std::to_string(child_) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    // The number starts after the six characters of the label; atol skips the blanks. Once the
    // child is reaped its /proc entry is gone and the result is -1.
    if (line.rfind("syscw:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

long PtyTerminal::AnswerWrites() const {
  const long now = WriteCalls();
  return writes_mark_ < 0 || now < 0 ? -1 : now - writes_mark_;
}

long PtyTerminal::ContextSwitches() const {
  if (child_ <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(child_) + "/status");
  std::string line;
  long total = 0;
  int found = 0;
  while (std::getline(status, line)) {
    // Matching at the start of the line keeps the first label from also matching inside
    // "nonvoluntary".
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::atol(line.c_str() + line.find(':') + 1);
      ++found;
    }
  }
  return found == 2 ? total : -1;
}

long PtyTerminal::PeakResident() const {
  if (child_ <= 0 || status_) return 0;
  std::string path = "/proc/";
  path.append(std::to_string(child_)).append("/status");
  std::ifstream status(path);
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives this in kB: 20480 becomes 20971520 bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  }
  return 0;
}

void PtyTerminal::Stop() {
  if (child_ <= 0 || status_) return;
  kill(child_, SIGTERM);
  // WaitForExit keeps reading, so a program that restores the screen on SIGTERM can finish
  // writing.
  if (!WaitForExit(Ms(2000))) {
    kill(child_, SIGKILL);
    WaitForExit(Ms(2000));
  }
}

// The text goes through the emulator's keyboard and OnOutput, so SilenceAnswers drops it too.
void PtyTerminal::Paste(std::string_view text) {
  vterm_keyboard_start_paste(vt_);
  for (const char ch : text) {
    if (ch == '\n') {
      vterm_keyboard_key(vt_, VTERM_KEY_ENTER, VTERM_MOD_NONE);
    } else {
      vterm_keyboard_unichar(vt_, static_cast<unsigned char>(ch), VTERM_MOD_NONE);
    }
  }
  vterm_keyboard_end_paste(vt_);
}

void PtyTerminal::PasteKeys(const std::vector<VTermKey>& keys) {
  MarkSend();
  vterm_keyboard_start_paste(vt_);
  for (const VTermKey key : keys) vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
  vterm_keyboard_end_paste(vt_);
}

void PtyTerminal::Signal(int sig) {
  if (child_ > 0 && !status_) kill(child_, sig);
}

std::optional<int> PtyTerminal::HangUp(Ms timeout) {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor twice and Write from using it; setting ended_
  // does the same for Pump.
  master_ = -1;
  ended_ = true;
  const auto deadline = Clock::now() + timeout;
  while (!status_ && child_ > 0) {
    int wait_status = 0;
    // Tested before the deadline, so even a timeout of 0 notices a program that has already ended.
    if (waitpid(child_, &wait_status, WNOHANG) == child_) {
      status_ = ExitStatus(wait_status);
    } else if (Clock::now() >= deadline) {
      break;
    } else {
      poll(nullptr, 0, 2);
    }
  }
  return status_;
}

void PtyTerminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the ioctl, whose SIGWINCH makes the program redraw; the new
  // picture then meets a screen of the right size.
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

TermCell PtyTerminal::Cell(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  TermCell out;
  // The empty glyph makes a wide character appear once in the row's text, though it fills two
  // cells.
  if (cell.chars[0] == static_cast<uint32_t>(-1)) return out;  // right half of a wide glyph
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    AppendUtf8(out.glyph, cell.chars[i]);
  }
  out.ch = cell.chars[0];
  // An erased cell reads as a space while ch stays 0.
  if (out.glyph.empty()) out.glyph.push_back(' ');
  out.fg_sent = SentColour(cell.fg, true);
  out.bg_sent = SentColour(cell.bg, false);
  out.fg = ShownColour(out.fg_sent);
  out.bg = ShownColour(out.bg_sent);
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.underline = cell.attrs.underline != 0;
  return out;
}

std::string PtyTerminal::RowText(int row) const { return TextAt(row, 0, cols_); }

std::string PtyTerminal::TextAt(int row, int col, int width) const {
  std::string text;
  // The width counts cells, not characters, and is cut off at the right edge.
  for (int c = col; c < col + width && c < cols_; ++c) text += Cell(row, c).glyph;
  return text;
}

std::string PtyTerminal::ScreenText() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    text += RowText(row);
    text += '\n';
  }
  return text;
}

bool PtyTerminal::ScreenHas(std::string_view text) const {
  // Rows are joined by newlines, so text that wraps onto the next row is not found as one piece.
  return ScreenText().find(text) != std::string::npos;
}

std::vector<TermCell> PtyTerminal::Snapshot() const {
  std::vector<TermCell> cells;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) cells.push_back(Cell(row, col));
  }
  return cells;
}

VTermPos PtyTerminal::CursorPos() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

std::optional<bool> PtyTerminal::LastPrivateMode(int mode) const {
  std::string set = "\033[?";
  set.append(std::to_string(mode));
  std::string reset = set;
  set.push_back('h');
  reset.push_back('l');
  const std::size_t at_set = output_.rfind(set);
  const std::size_t at_reset = output_.rfind(reset);
  if (at_set == std::string::npos && at_reset == std::string::npos) return std::nullopt;
  if (at_set == std::string::npos) return false;
  if (at_reset == std::string::npos) return true;
  // The later sequence wins: for mode 25, an 'h' at byte 100 and an 'l' at 240 give false.
  return at_set > at_reset;
}

}  // namespace qvd
