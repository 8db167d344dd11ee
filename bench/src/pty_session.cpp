/*
 * Runs a program on a pseudo-terminal and feeds what it prints to a libvterm screen, so that an
 * answer can be timed, counted and looked at cell by cell. Start, Key and Bytes set the marks
 * (time, output length, write count) from which AnswerMs and AnswerWrites later measure. WaitFor
 * drives ReadOnce, which stores the output, updates the screen and sends back the emulator's
 * replies. No thread reads in the background, so the screen and the last-byte time move only while
 * ReadOnce runs, and a key must be followed by a wait before its figures mean anything.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>

namespace bench {

namespace {

// Packs three kinds of colour into one number without overlap: -1 for the default, 0 to 255 for
// the palette, 256 and up for RGB, where pure red becomes 256 + 16711680 = 16711936. The default
// is tested first because libvterm marks it with a flag on top of an ordinary indexed or RGB
// colour.
int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 256 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

// A terminal may take only part of the bytes, so the loop goes on with the rest. A call
// interrupted by a signal wrote nothing and is repeated.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

PtySession::PtySession() {
  vt_ = vterm_new(rows(), cols());
  vterm_set_utf8(vt_, 1);
  // libvterm hands over both encoded keys and replies to the program's queries through this
  // callback.
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm wants the screen reset before its first use.
  vterm_screen_reset(screen_, 1);
}

// Stop may still read output into the emulator, so it has to run before vt_ is freed.
PtySession::~PtySession() {
  Stop();
  vterm_free(vt_);
}

// Only gathers the bytes. SendPending passes them on together, so a key sequence that libvterm
// delivers in pieces is not split over several writes here.
void PtySession::OnOutput(const char* bytes, size_t len, void* self) {
  static_cast<PtySession*>(self)->pending_.append(bytes, len);
}

bool PtySession::Start(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::vector<std::string>& unset) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows());
  size.ws_col = static_cast<unsigned short>(cols());
  // The start is measured like a key: AnswerMs then runs from just before the fork to the last
  // byte read. There is no process yet to count writes for, so that mark is -1 and AnswerWrites
  // reports -1.
  mark_ = output_.size();
  writes_mark_ = -1;
  sent_ = Clock::now();
  last_byte_ = sent_;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    for (const char* name : {"LC_ALL", "LINES", "COLUMNS", "ESCDELAY"}) unsetenv(name);
    for (const auto& name : unset) unsetenv(name.c_str());
    // Set last, so env can bring back a variable removed above or replace TERM and LANG.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Non-blocking, so that a read in ReadOnce cannot hang if poll's news is out of date.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  ended_ = false;
  return true;
}

void PtySession::SendPending() {
  if (pending_.empty() || master_ < 0) return;
  WriteAll(master_, pending_);
  pending_.clear();
}

void PtySession::Key(VTermKey key) {
  // Answers the program asked for go first, so the key's write is its own.
  SendPending();
  // Encodes the key by the modes the program has set, for example Down as ESC O B with application
  // cursor keys and ESC [ B without. The bytes land in pending_ through OnOutput.
  vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
  // Reading /proc takes time, so the count is fetched before the clock is read.
  writes_mark_ = WriteCalls();
  mark_ = output_.size();
  sent_ = Clock::now();
  // Without an answer the last byte time equals the sending time, and AnswerMs gives 0.
  last_byte_ = sent_;
  SendPending();
}

// Sends the bytes as they are, past the emulator's key encoding, with the same marks as Key.
void PtySession::Bytes(std::string_view bytes) {
  SendPending();
  writes_mark_ = WriteCalls();
  mark_ = output_.size();
  sent_ = Clock::now();
  last_byte_ = sent_;
  WriteAll(master_, bytes);
}

// Reads what is there, waiting up to timeout_ms for the first byte. False
// when nothing came (timeout or the program's end).
bool PtySession::ReadOnce(int timeout_ms) {
  if (ended_ || master_ < 0) return false;
  size_t most = 65536;
  if (link_rate_ > 0) {
    // The link carries a small piece at a time, each when the last is through.
    const auto now = Clock::now();
    // link_free_ is when the previous piece has passed. If that lies beyond the timeout, the call
    // sleeps the timeout out and leaves link_free_ alone, so the next call waits for the
    // remainder. A negative timeout waits as long as the link needs.
    if (link_free_ > now) {
      const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(link_free_ - now);
      if (timeout_ms >= 0 && wait > Ms(timeout_ms)) {
        usleep(static_cast<useconds_t>(timeout_ms) * 1000);
        return false;
      }
      usleep(static_cast<useconds_t>(wait.count()));
      // The sleep is taken off the timeout before poll: of 100 ms, a wait of 16.7 ms leaves 84.
      if (timeout_ms >= 0) timeout_ms = std::max(0, timeout_ms - static_cast<int>(wait.count() / 1000));
    }
    // Small pieces make the output arrive gradually. At a link_rate_ of 960 bytes a second, 16
    // bytes occupy the link for about 16.7 ms.
    most = 16;
  }
  struct pollfd pfd = {master_, POLLIN, 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  if (ready <= 0) return false;
  char buf[65536];
  const ssize_t n = read(master_, buf, most);
  if (n > 0 && link_rate_ > 0) {
    // Counting from the later of the two times keeps an idle link from saving up capacity for a
    // later burst.
    link_free_ = std::max(link_free_, Clock::now()) +
                 std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(static_cast<double>(n) / link_rate_));
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) {  // EIO: the program has gone and the terminal is closed
    ended_ = true;
    return false;
  }
  // Stamped before the emulator parses the bytes, so its work on this piece is not counted in the
  // answer.
  last_byte_ = Clock::now();
  output_.append(buf, static_cast<size_t>(n));
  vterm_input_write(vt_, buf, static_cast<size_t>(n));
  vterm_screen_flush_damage(screen_);
  // Parsing may have produced replies to queries, and the program may be waiting for them before
  // it prints on.
  SendPending();
  return true;
}

// The condition is tested once before reading and then after each read that brought bytes. False
// means it never held before the timeout or the program's end; once it has held, the result is
// true even if the quiet phase is cut short.
bool PtySession::WaitFor(const std::function<bool()>& done, Ms quiet, Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  bool seen = done();
  while (!seen) {
    const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    if (left <= 0 || ended_) return false;
    if (ReadOnce(static_cast<int>(left))) seen = done();
  }
  if (quiet.count() == 0) return true;
  // Quiet: nothing for `quiet` after the last read (a program that keeps
  // talking is cut off at the deadline).
  while (Clock::now() < deadline && ReadOnce(static_cast<int>(quiet.count()))) {
  }
  return true;
}

bool PtySession::WaitForText(std::string_view text, Ms quiet, Ms timeout) {
  return WaitFor([&] { return ScreenHas(text); }, quiet, timeout);
}

double PtySession::AnswerMs() const {
  return std::chrono::duration<double, std::milli>(last_byte_ - sent_).count();
}

std::string PtySession::RowText(int row) const {
  std::string text;
  for (int col = 0; col < cols(); ++col) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
    // An empty cell reads as a space, so gaps the program never wrote still match text with
    // spaces. Only the first code point of a cell is used, so combining marks are dropped.
    const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
    char utf8[4];
    int len = 0;
    if (ch < 0x80) {
      utf8[len++] = static_cast<char>(ch);
    } else if (ch < 0x800) {
      utf8[len++] = static_cast<char>(0xC0 | ch >> 6);
      utf8[len++] = static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
      // Three bytes, for example: U+2500 gives E2, 94, 80.
      utf8[len++] = static_cast<char>(0xE0 | ch >> 12);
      utf8[len++] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
      utf8[len++] = static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      utf8[len++] = static_cast<char>(0xF0 | ch >> 18);
      utf8[len++] = static_cast<char>(0x80 | (ch >> 12 & 0x3F));
      utf8[len++] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
      utf8[len++] = static_cast<char>(0x80 | (ch & 0x3F));
    }
    text.append(utf8, static_cast<size_t>(len));
  }
  return text;
}

bool PtySession::ScreenHas(std::string_view text) const {
  // Rows are searched one by one, so text that wraps onto the next row is not found.
  for (int row = 0; row < rows(); ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Screen PtySession::Snapshot() const {
  Screen cells;
  cells.reserve(static_cast<size_t>(rows() * cols()));
  for (int row = 0; row < rows(); ++row) {
    for (int col = 0; col < cols(); ++col) {
      VTermScreenCell c;
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
      Cell cell;
      // Kept raw, unlike in RowText: an erased cell stays 0 and so differs from a written space in
      // SameCell.
      cell.ch = c.chars[0];
      cell.fg = ColourIndex(c.fg, true);
      cell.bg = ColourIndex(c.bg, false);
      cell.bold = c.attrs.bold;
      cell.reverse = c.attrs.reverse;
      cells.push_back(cell);
    }
  }
  return cells;
}

// Looks in the raw output for the last switch on and the last switch off; the later one decides.
bool PtySession::AppCursorKeys() const {
  const size_t set = output_.rfind("\x1b[?1h");
  if (set == std::string::npos) return false;
  const size_t reset = output_.rfind("\x1b[?1l");
  return reset == std::string::npos || reset < set;
}

// The kernel gives the peak in kB, hence the factor 1024. It has to be read while the program
// lives, as an ended process has no such line and the result is 0.
long PtySession::PeakResident() const {
  if (pid_ <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  }
  return 0;
}

// -1 stands for an unknown count, so it is not mistaken for an answer without writes.
long PtySession::AnswerWrites() const {
  const long now = WriteCalls();
  return writes_mark_ < 0 || now < 0 ? -1 : now - writes_mark_;
}

long PtySession::WriteCalls() const {
  if (pid_ <= 0) return -1;
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("syscw:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

long PtySession::ContextSwitches() const {
  if (pid_ <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  long total = 0;
  int found = 0;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::atol(line.c_str() + line.find(':') + 1);
      ++found;
    }
  }
  // Both lines must be there, otherwise the sum would be too low without any sign of it.
  return found == 2 ? total : -1;
}

// Asks the program to end and kills it after two seconds. Output is read meanwhile, because a
// program blocked on a full terminal could not act on its way out. The ids are reset afterwards,
// so the destructor may call this again.
void PtySession::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + Ms(2000);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      // Once the program's end is seen, ReadOnce returns at once, and the short sleep keeps the
      // loop from spinning until waitpid succeeds.
      if (!ReadOnce(10)) usleep(1000);
    }
    pid_ = -1;
  }
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
  ended_ = true;
}

}  // namespace bench
