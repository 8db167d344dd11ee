// The collection browser. Its page is drawn with the window stack and the
// screen layer as the menu's is: the title box (rows 1 to 4) names the
// collection and counts its disks, the list box (rows 5 to 20) shows a row
// for each disk with the bar on the highlighted one, rows 22 and 23 are the
// help lines (headings 2 and 3 of that disk) and row 25 the key line. Row
// 24 stays blank: a terminal of 24 rows shows row 25 in its place, so there
// everything shows.
#include "collection/browser.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/shown_text.h"
#include "common/types.h"
#include "console/console.h"
#include "screen/screen.h"
#include "shell/shell.h"
#include "windows/windows.h"

namespace qvd {

namespace {

constexpr int RowColumn = 4;
constexpr int RowWidth = 74;  // the bar's width: columns 4 to 77
constexpr int HeadingWidth = 44;
constexpr std::size_t TitleWidth = 67;  // the title box's inside: columns 7 to 73
constexpr int PlaceWidth = 26;
constexpr int ListBottomRow = ListTopRow + ListRows;  // the list box's bottom frame
constexpr int HelpRow = ListBottomRow + 2;
constexpr int HelpColumn = 15;
constexpr int HelpWidth = 51;
constexpr uint8_t KeyBackspace = 8;

std::string Padded(std::string text, std::size_t width) {
  text = Cut(text, width);
  text.resize(width, ' ');
  return text;
}

// The room "..." takes where text is cut.
constexpr std::size_t EllipsisWidth = 3;

// A path too long for its `width` shows its end behind "...", from a folder
// separator (or a word) on: the disk's or the collection's own name. A last
// name longer than the room shows its end.
std::string EndOf(const std::string& path, std::size_t width) {
  if (path.size() <= width) return path;
  if (width <= EllipsisWidth) return path.substr(path.size() - width);
  const std::size_t shortest = path.size() - (width - EllipsisWidth);
  std::size_t from = path.find_first_of("\\/ ", shortest);
  if (from == std::string::npos) {
    from = shortest;
  } else if (path[from] == ' ') {
    ++from;
  }
  return "..." + path.substr(from);
}

// A reason too long for its `width` ends at a word, behind which "..." says
// there was more; a first word longer than the room is cut.
std::string CutAtWord(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  if (width <= EllipsisWidth) return text.substr(0, width);
  const std::size_t room = width - EllipsisWidth;
  std::size_t end = text.rfind(' ', room);
  while (end != std::string::npos && end > 0 && text[end - 1] == ' ') --end;
  if (end == std::string::npos || end == 0) end = room;
  return text.substr(0, end) + "...";
}

std::string PlaceCell(std::string_view place) {
  return Padded(EndOf(HostTextOnPage(place), PlaceWidth), PlaceWidth);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

class Browser {
 public:
  Browser(Program& p, Collection& c) : p_(p), c_(c) {}

  [[noreturn]] void Run() {
    scanning_ = c_.feed->Update(disks_);
    DrawPage();
    for (;;) {
      const uint8_t key = NextKey();
      if (key == KeyEsc) break;
      if (key == 0) {
        Move(GetKey(p_));
      } else if (key == KeyEnter) {
        OpenHighlighted();
      } else if (key == KeyBackspace) {
        if (!search_.empty()) search_.pop_back();
        Find(false);
      } else if (key >= ' ' && key != 127) {
        Type(static_cast<char>(key));
      }
    }
    c_.feed->Stop();
    CloseWindow(p_, p_.windows, 15, 0);
    CloseWindow(p_, p_.windows, 15, 0);
    SayThankYou(p_);
    p_.machine.Exit(0);
  }

 private:
  // Waits for a key; while the scan goes on the list is brought up to date
  // between looks for one.
  uint8_t NextKey() {
    while (scanning_ && !KeyWaiting(p_)) {
      Pause(p_, BrowserPollMs);
      Refresh();
    }
    return GetKey(p_);
  }

  void Refresh() {
    if (!Sync()) return;
    DrawTitle();
    DrawList();
  }

  // Takes what the feed knows now; a whole new list keeps the same disk
  // highlighted. True when anything changed.
  bool Sync() {
    const std::string place(Highlighted() ? Highlighted()->place() : "");
    const std::size_t had = disks_.size();
    const bool was_scanning = scanning_;
    scanning_ = c_.feed->Update(disks_);
    if (disks_.size() == had && scanning_ == was_scanning) return false;
    for (std::size_t i = 0; i < disks_.size() && !place.empty(); ++i) {
      if (disks_[i].place() == place) selected_ = static_cast<int>(i);
    }
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(disks_.size()) - 1));
    return true;
  }

  const CollectionDisk* Highlighted() const {
    return disks_.empty() ? nullptr : &disks_[static_cast<std::size_t>(selected_)];
  }

  void DrawPage() {
    InitPage(p_, p_.windows);
    OpenWindow(p_, p_.windows, 6, 1, 74, 4, 15, 0, 0x0F, "The QUORVEL DISKERY presents");
    OpenWindow(p_, p_.windows, 2, 5, 79, ListBottomRow, 15, 0, 0x0F, "QUORVEL DISKERY Collection");
    DrawTitle();
    DrawList();
  }

  void Centred(const std::string& text, int row, Attr attr) {
    const std::string cut = Cut(text, TitleWidth);
    WriteAt(p_, Padded("", TitleWidth), row, 7, attr);
    WriteAt(p_, cut, row, 40 - static_cast<int>(cut.size()) / 2, attr);
  }

  void DrawTitle() {
    Centred(EndOf(HostTextOnPage(c_.name), TitleWidth), 2, MakeAttr(15, 0));
    const std::size_t n = disks_.size();
    std::string count = std::to_string(n) + (n == 1 ? " disk" : " disks");
    if (scanning_) count += ", still looking for more ...";
    Centred(count, 3, MakeAttr(7, 0));
  }

  void DrawList() {
    const int count = static_cast<int>(disks_.size());
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + ListRows) top_ = selected_ - ListRows + 1;
    top_ = std::clamp(top_, 0, std::max(0, count - ListRows));
    for (int r = 0; r < ListRows; ++r) {
      const int i = top_ + r;
      std::string text;
      if (i < count) {
        const CollectionDisk& d = disks_[static_cast<std::size_t>(i)];
        const std::string heading =
            d.Readable() ? std::string(d.field(Heading1Field))
                         : "(" + CutAtWord(HostTextOnPage(d.problem()), HeadingWidth - 2) + ")";
        text = " " + Padded(heading, HeadingWidth) + "  " + PlaceCell(d.place()) + " ";
      }
      const Attr attr = i == selected_ && i < count ? MakeAttr(0, 7) : MakeAttr(7, 0);
      WriteAt(p_, Padded(text, RowWidth), ListTopRow + r, RowColumn, attr);
    }
    DrawHelp();
    DrawKeyLine();
  }

  void DrawHelp() {
    std::string first, second;
    if (const CollectionDisk* d = Highlighted()) {
      first = d->Readable() ? d->field(Heading2Field) : "This disk cannot be read:";
      second = d->Readable() ? d->field(Heading3Field)
                             : CutAtWord(HostTextOnPage(d->problem()), HelpWidth - 1);
    }
    WriteAt(p_, " " + Padded(first, HelpWidth - 1), HelpRow, HelpColumn, 0x70);
    WriteAt(p_, " " + Padded(second, HelpWidth - 1), HelpRow + 1, HelpColumn, 0x70);
  }

  // The key line, and on the list's bottom frame the prompt or, while a
  // search goes on, what was typed: row 25 is not seen on a terminal of 24.
  void DrawKeyLine() {
    std::string line =
        " Up/Down  PgUp  PgDn  Home  End   Enter Opens   ESC Exits   Find : " + search_;
    WriteAt(p_, Padded(line, 80), 25, 1, MakeAttr(0, 7));
    const std::string prompt = search_.empty() ? " Select a Disk using UP / Down Arrow Keys "
                                               : " Find : " + Cut(search_, 40) + " ";
    WriteAt(p_, std::string(76, '\xCD'), ListBottomRow, 3, 0x0F);
    WriteCharsAt(p_, "\xB5", ListBottomRow, 18);
    WriteAt(p_, prompt, ListBottomRow, 19, 0x0F);
    WriteCharsAt(p_, "\xC6", ListBottomRow, 19 + static_cast<int>(prompt.size()));
  }

  void Move(uint8_t scan) {
    const int last = static_cast<int>(disks_.size()) - 1;
    int to = selected_;
    switch (scan) {
      case ScanUp: --to; break;
      case ScanDown: ++to; break;
      case ScanPgUp: to -= ListRows; break;
      case ScanPgDn: to += ListRows; break;
      case ScanHome: to = 0; break;
      case ScanEnd: to = last; break;
      default: return;
    }
    search_.clear();
    selected_ = std::clamp(to, 0, std::max(0, last));
    DrawList();
  }

  // A letter typed: the search goes on, or starts anew after a pause.
  void Type(char c) {
    const long now = c_.now_ms();
    if (now - last_typed_ms_ >= SearchPauseMs) search_.clear();
    last_typed_ms_ = now;
    search_ += c;
    Find(true);
  }

  // Highlights the first disk from the highlighted one on (and round) whose
  // heading 1 or place holds what was typed; beeps when none does.
  void Find(bool beep) {
    const int count = static_cast<int>(disks_.size());
    const std::string wanted = Upper(search_);
    for (int step = 0; step < count && !wanted.empty(); ++step) {
      const int i = (selected_ + step) % count;
      const CollectionDisk& d = disks_[static_cast<std::size_t>(i)];
      if (Upper(d.field(Heading1Field)).find(wanted) != std::string::npos ||
          Upper(HostTextOnPage(d.place())).find(wanted) != std::string::npos) {
        selected_ = i;
        DrawList();
        return;
      }
    }
    if (beep && !wanted.empty()) ConsoleWrite(p_, "\x07");
    DrawKeyLine();
  }

  // Runs the highlighted disk's menu as the program runs it for that disk
  // alone, then shows the list again at the same disk.
  void OpenHighlighted() {
    if (disks_.empty()) return;
    CollectionDisk& d = disks_[static_cast<std::size_t>(selected_)];
    std::string error;
    std::unique_ptr<DiskSource> disk = d.Readable() ? c_.open(d, error) : nullptr;
    if (!disk) {
      if (d.Readable()) d = d.WithProblem(error.empty() ? "cannot be opened" : error);
      ConsoleWrite(p_, "\x07");
      DrawList();
      return;
    }
    c_.use(std::move(disk));
    const CollectionDisk chosen = d;
    std::string start_command;
    {
      auto menu = std::make_unique<Program>(p_.machine);
      RunMenu(*menu);
      start_command = menu->shell.Disk.StartCommand;
    }
    c_.use(nullptr);
    search_.clear();
    Sync();
    // The list is on the page before the hook runs, so that it is what the
    // terminal shows when it is taken back.
    DrawPage();
    if (c_.after_exit) c_.after_exit(chosen, start_command);
  }

  Program& p_;
  Collection& c_;
  std::vector<CollectionDisk> disks_;
  bool scanning_ = false;
  int selected_ = 0;
  int top_ = 0;
  std::string search_;
  long last_typed_ms_ = -SearchPauseMs;
};

}  // namespace

void RunBrowser(Program& p, Collection& collection) {
  Browser browser(p, collection);
  browser.Run();
}

}  // namespace qvd
