// The output layer against a real terminal emulator (libvterm): whatever
// sequence of pictures it is given, the emulator's screen ends up showing
// each one, in one write per update, and a one-line scroll costs one row.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include "host/terminal/terminal_output.h"

// Last: its capability names are macros.
#include <curses.h>
#include <term.h>

namespace qvd {
namespace {

constexpr int Rows = 25;
constexpr int Cols = 80;

using Picture = std::vector<ViewCell>;

// The capabilities of a terminal type from the system's terminfo.
TermCaps CapsOf(const char* type) {
  const int null_fd = open("/dev/null", O_WRONLY);
  int error = 0;
  EXPECT_EQ(setupterm(const_cast<char*>(type), null_fd, &error), OK) << type;
  close(null_fd);
  TermCaps caps = TermCaps::FromTerminfo();
  del_curterm(cur_term);  // the capabilities are copies
  return caps;
}

class Emulator {
 public:
  Emulator() : vt_(vterm_new(Rows, Cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void Feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  // The first cell that differs from the picture, as text; empty when none.
  std::string Mismatch(const Picture& picture, bool colours) const {
    for (int row = 0; row < Rows; ++row) {
      for (int col = 0; col < Cols; ++col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        const ViewCell& want = picture[static_cast<size_t>(row * Cols + col)];
        const uint32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        bool same = ch == want.ch && cell.attrs.bold == ((want.style.flags & StyleBold) != 0) &&
                    cell.attrs.reverse == ((want.style.flags & StyleReverse) != 0) &&
                    (cell.attrs.underline != 0) == ((want.style.flags & StyleUnderline) != 0);
        if (colours) {
          same = same && VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == want.style.fg &&
                 VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == want.style.bg;
        }
        if (!same) {
          return "row " + std::to_string(row) + " col " + std::to_string(col) + ": shows " +
                 std::to_string(ch) + ", wanted " + std::to_string(want.ch);
        }
      }
    }
    return {};
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// A viewer-like picture: a frame, text rows from `first` on, a status row.
Picture Viewer(int first, bool colours) {
  const CellStyle text = colours ? CellStyle{15, 0, 0} : CellStyle{-1, -1, StyleBold};
  const CellStyle status = colours ? CellStyle{0, 7, 0} : CellStyle{-1, -1, StyleReverse};
  Picture p(static_cast<size_t>(Rows * Cols), ViewCell{U' ', text});
  for (int row = 1; row <= 21; ++row) {
    p[static_cast<size_t>(row * Cols)].ch = U'\u2502';
    p[static_cast<size_t>(row * Cols + 79)].ch = U'\u2502';
    std::string line = "line " + std::to_string(first + row) + " ";
    while (line.size() < 78) line += static_cast<char>('a' + (first + row + line.size()) % 26);
    for (std::size_t i = 0; i < line.size(); ++i)
      p[static_cast<size_t>(row * Cols + 1) + i].ch = line[i];
  }
  for (int col = 0; col < Cols; ++col) p[static_cast<size_t>(24 * Cols + col)].style = status;
  return p;
}

// Random changes: cells, runs of blanks, rows moved up or down.
Picture Changed(Picture p, std::mt19937& random, bool colours) {
  std::uniform_int_distribution<int> row(0, Rows - 1), col(0, Cols - 1), kind(0, 3), colour(0, 15);
  switch (kind(random)) {
    case 0:
      for (int i = 0; i < 30; ++i) {
        ViewCell& cell = p[static_cast<size_t>(row(random) * Cols + col(random))];
        cell.ch = static_cast<char32_t>('a' + colour(random));
        if (colours)
          cell.style = CellStyle{static_cast<int8_t>(colour(random)),
                                 static_cast<int8_t>(colour(random) & 7), 0};
        else
          cell.style.flags =
              static_cast<uint8_t>(colour(random) & (StyleBold | StyleReverse | StyleUnderline));
      }
      break;
    case 1: {
      const int r = row(random), c = col(random);
      for (int i = c; i < Cols; ++i) p[static_cast<size_t>(r * Cols + i)].ch = U' ';
      break;
    }
    default: {
      const int top = row(random) % 20, bottom = top + 2 + row(random) % (Rows - top - 2);
      const int by = 1 + col(random) % 3;
      Picture moved = p;
      for (int r = top; r <= bottom; ++r) {
        const int from = kind(random) == 3 ? r - by : r + by;
        for (int c = 0; c < Cols; ++c) {
          moved[static_cast<size_t>(r * Cols + c)] = from >= top && from <= bottom
                                                         ? p[static_cast<size_t>(from * Cols + c)]
                                                         : ViewCell{U'x', p[0].style};
        }
      }
      p = moved;
    }
  }
  return p;
}

// Feeds each update's bytes to the emulator: after every one it shows the
// picture, for a colour and a monochrome terminal.
TEST(TerminalOutput, EmulatorShowsEveryPictureOfARandomSequence) {
  for (const char* type : {"xterm-256color", "vt100"}) {
    SCOPED_TRACE(type);
    const bool colours = std::string(type) != "vt100";
    TerminalOutput out(CapsOf(type), -1);
    out.Reset(Rows, Cols, Cols);
    Emulator emulator;
    std::mt19937 random(16);
    Picture picture = Viewer(0, colours);
    for (int step = 0; step < 300; ++step) {
      picture = step % 5 == 4 ? Viewer(step, colours) : Changed(picture, random, colours);
      out.Render(picture.data(), false, 0, 0);
      emulator.Feed(out.Pending());
      out.Flush();
      ASSERT_EQ(emulator.Mismatch(picture, colours), "") << "after step " << step;
    }
  }
}

// One Down in a viewer: the page rows scroll in a scroll region, and only
// the new row is written: region, row move, carriage return, line feed,
// then the row's 80 cells (the frame's glyphs three bytes each).
TEST(TerminalOutput, OneLineScrollSendsTheRegionTheLineFeedAndOneRow) {
  TerminalOutput out(CapsOf("xterm-256color"), -1);
  out.Reset(Rows, Cols, Cols);
  out.Render(Viewer(0, true).data(), false, -1, 0);
  out.Flush();
  Picture next = Viewer(1, true);
  out.Render(next.data(), false, -1, 0);
  std::string row;
  for (int col = 0; col < Cols; ++col) {
    const char32_t ch = next[static_cast<size_t>(21 * Cols + col)].ch;
    row += ch == U'\u2502' ? std::string("\u2502") : std::string(1, static_cast<char>(ch));
  }
  // The status row's colours were the last in use: the text's are set.
  EXPECT_EQ(out.Pending(), "\033[2;22r\033[22d\r\n\033[97;40m" + row);
  out.Flush();
  // Next time the region is in place and the cursor on the row.
  out.Render(Viewer(2, true).data(), false, -1, 0);
  EXPECT_EQ(out.Pending().size(), 2 + row.size());
  EXPECT_EQ(out.Pending().substr(0, 2), "\r\n");
}

// Everything of one update leaves in one write(2), and an update that
// changes nothing writes nothing. A packet socket keeps writes apart.
TEST(TerminalOutput, OneUpdateIsOneWrite) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  TerminalOutput out(CapsOf("xterm-256color"), fds[0]);
  out.Reset(Rows, Cols, Cols);
  auto packets = [&] {
    int count = 0;
    char buf[65536];
    while (recv(fds[1], buf, sizeof buf, MSG_DONTWAIT) > 0) ++count;
    return count;
  };
  // The first picture, a scroll, a new page, the same page again, a page
  // with the cursor shown elsewhere.
  const struct {
    int first;
    bool cursor;
    int writes;
  } updates[] = {{0, false, 1}, {1, false, 1}, {25, false, 1}, {25, false, 0}, {3, true, 1}};
  for (const auto& update : updates) {
    out.Render(Viewer(update.first, true).data(), update.cursor, 5, 5);
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(packets(), update.writes) << update.first;
  }
  close(fds[0]);
  close(fds[1]);
}

// The cursor moves spelled without terminfo's interpreter are what the
// interpreter spells, for every parameterized capability of the usual
// terminals that is plain enough to be spelled so.
TEST(TerminalOutput, PlainParametersAreSpelledAsTerminfoSpellsThem) {
  int plain = 0;
  for (const char* type : {"xterm", "xterm-256color", "screen", "tmux-256color", "linux", "vt100",
                           "vt220", "rxvt-unicode", "st", "ansi", "putty"}) {
    SCOPED_TRACE(type);
    const TermCaps caps = CapsOf(type);
    for (const std::string* cap : {&caps.cup, &caps.vpa, &caps.hpa, &caps.cuf, &caps.cub, &caps.csr,
                                   &caps.indn, &caps.rin, &caps.ech, &caps.setaf, &caps.setab}) {
      for (const auto& [a, b] : {std::pair{0, 0}, {1, 2}, {24, 79}, {9, 10}, {99, 199}}) {
        std::string spelled;
        if (!WithPlainParams(*cap, a, b, spelled)) continue;
        ++plain;
        EXPECT_EQ(spelled, WithoutPadding(tiparm(cap->c_str(), a, b)))
            << testing::PrintToString(*cap) << " " << a << "," << b;
      }
    }
  }
  EXPECT_GE(plain, 200);  // cup, hpa, vpa, cuf, cub, csr, ech of most of them
  std::string out = "untouched";
  EXPECT_FALSE(WithPlainParams("\033[%p1%{1}%+%dH", 1, 2, out));  // arithmetic: terminfo's
  EXPECT_FALSE(WithPlainParams("\033[%dH", 1, 2, out));           // a termcap-style %d
  EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace qvd
